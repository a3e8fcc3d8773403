#!/usr/bin/env python3
"""Differential run of the compiler: generates projects from a seed, compiles each with two
builds of corvane-cli and reports every project whose bank files, messages or exit status
differ. Used to check that a change to the compiler keeps its output byte for byte.

    bench/compile_diff.py OLD_CLI NEW_CLI [--count N] [--seed S] [--keep DIR]

The projects are mostly valid, with the odd broken value, reordered or repeated attribute,
character reference, control character, unknown attribute (some named like a known one),
missing attribute or file, or more functions or enabled rules than the tables take, so the
error paths are compared as well.
"""

import argparse
import filecmp
import os
import random
import shutil
import subprocess
import sys
import tempfile
from xml.sax.saxutils import quoteattr, escape


def pick_text(rnd, choices):
    return rnd.choice(choices)


def number_text(rnd):
    return rnd.choice([
        str(rnd.randint(0, 70)), str(rnd.randint(0, 100000)), "", " 5", "+7", "-3", "0012",
        "2147483647", "2147483648", "-2147483648", "99999999999", "x1", "1.5", "&#x31;",
        "-", "+", "999999999", "1000000000", "-2147483649", "00000000000000000007",
    ])


def attr_value(value):
    # Character references in a value are kept as references.
    return quoteattr(value).replace("&amp;#", "&#")


# Whether the project being generated may hold faults that refuse it; most projects do not.
broken = False


def row(rnd, attrs):
    """A row element; now and then the attributes are shuffled, one is dropped (in a broken
    project), repeated or an unknown one added."""
    attrs = list(attrs)
    roll = rnd.random()
    if roll < 0.05 and attrs and broken:
        attrs.pop(rnd.randrange(len(attrs)))
    elif roll < 0.08 and attrs:
        name, _ = rnd.choice(attrs)
        attrs.append((name, number_text(rnd)))
    elif roll < 0.15:
        rnd.shuffle(attrs)
    elif roll < 0.18:
        # Unknown names, some starting like a known one or holding one in front.
        extra = rnd.choice(["Extra", "T", "Tim", "TimeX", "Val_", "Valu", "Enabled", "QoS2"])
        attrs.insert(rnd.randrange(len(attrs) + 1), (extra, "1"))
    return "<row " + " ".join(f"{n}={attr_value(v)}" for n, v in attrs) + "/>"


def template(rnd):
    parts = ["{", "&#13;&#10;", '"a": "$VALUE$"', "&#10;", "$CHANNEL$", "&#x9;", "}", "x", " ",
             "&#13;", "&#10;&#10;&#13;", "0123456789abcdef"]
    text = "".join(rnd.choice(parts) for _ in range(rnd.randint(0, 24)))
    if broken and rnd.random() < 0.04:
        # A control character, typed or as a reference: the file is refused; "&#0;" is not
        # one that is looked for (it ends the value).
        text += rnd.choice(["&#1;", "&#x1F;", "\x02", "&#0;", "&#0000013;"])
    return text


def pargen(rnd):
    elements = {
        "MQTT_Server_URL": "broker.example.test", "MQTT_Server_Port": number_text(rnd),
        "MQTT_Client_ID": "client-" + str(rnd.randint(0, 99)), "MQTT_Keep_Alive": number_text(rnd),
        "MQTT_Clean_Session": rnd.choice(["0", "1"]), "MQTT_WillFlag": rnd.choice(["0", "1"]),
        "MQTT_Will_Topic_Name": rnd.choice(["", "will/topic"]), "MQTT_Will_Message": "bye",
        "MQTT_Will_Retained": "1", "MQTT_Will_QoS": number_text(rnd),
        "MQTT_PublishTopicConnection": "1", "MQTT_Connection_Topic_Name": "conn",
        "MQTT_Connection_Message": rnd.choice(["", "online"]), "MQTT_Connection_Retained": "0",
        "MQTT_Username": rnd.choice(["", "user"]), "MQTT_Password": rnd.choice(["", "pw"]),
        "MQTT_ASync_Send_Time": number_text(rnd), "MQTT_Topic_DALI_Answer": "answer",
        "TLS_Enable": rnd.choice(["0", "1"]), "TLS_En_Server_Auth": "1",
        "TLS_Server_Auth_Certificate": "-----BEGIN-----\nAAAA\n-----END-----" * rnd.randint(0, 3),
        "TLS_En_Client_Auth": "0", "TLS_Client_Auth_Certificate": "", "TLS_Client_Auth_Key": "",
        "TLS_Client_Auth_Key_Password": "", "NTP_Server_URL": "ntp.example.test",
        "NTP_Poll_Time": number_text(rnd), "DALI_CONSOLE_PORT": number_text(rnd),
        "DALI_DISABLE_SCAN": rnd.choice(["0", "1", " 1"]),
        "DALI_ENABLE_DALI_2": rnd.choice(["0", "1"]),
        "Ethernet_EN_GAT": rnd.choice(["0", "1"]), "Ethernet_EN_DNS": rnd.choice(["0", "1"]),
    }
    for prefix in ("Ethernet_IP", "Ethernet_SM", "Ethernet_GAT", "Ethernet_DNS"):
        for i in range(1, 5):
            elements[prefix + str(i)] = number_text(rnd)
    names = list(elements)
    if rnd.random() < 0.2:
        rnd.shuffle(names)
    body = "".join(f"  <{n}>{escape(elements[n])}</{n}>\n" for n in names
                   if rnd.random() > 0.03)
    return "<Par_Gen>\n" + body + "</Par_Gen>\n"


def topics(rnd):
    yes = ["Y", "y", "N", "", " Y"]
    out = ["<MQTT_Set_Topic>", "  <MQTT_Publish>"]
    for i in range(rnd.randint(0, 105)):
        out.append("    " + row(rnd, [
            ("Topic", f"site/{i}/state" + rnd.choice(["", "&#13;&#10;x"])),
            ("Retained", rnd.choice(yes)), ("QoS", rnd.choice(["0", "1", "2", "1"] + (["x", ""] if broken else []))),
            ("DataType", rnd.choice(["", "INT", "float", " BASE64 ", "SINT", "STRING", "?"])),
            ("Dimension", number_text(rnd)), ("Position", ""), ("IPAddress", ""),
            ("FormatHex", "N"), ("InputTemplate", ""), ("Template", template(rnd)),
            ("OnChange", rnd.choice(yes)), ("OnCMD", rnd.choice(yes)),
            ("OnTimer", rnd.choice(yes)), ("Time", number_text(rnd)),
            ("Channel", rnd.choice(["", "ALL", "all", "TAB001", "tab12", "5", "63", "x"])),
            ("Mnemonic", f"Lamp {i}"),
        ]))
    out.append("  </MQTT_Publish>")
    out.append("  <MQTT_Subscribe>")
    for i in range(rnd.randint(0, 9)):
        out.append("    " + row(rnd, [
            ("Topic", f"cmd/{i}"), ("Retained", "N"), ("QoS", rnd.choice(["0", "1"] + (["x"] if broken else []))),
            ("DataType", rnd.choice(["", "INT", "STRING"])), ("Dimension", number_text(rnd)),
            ("Position", number_text(rnd)), ("IPAddress", ""), ("Port", ""), ("EthType", ""),
            ("InputTemplate", ""), ("FormatHex", "N"), ("Template", template(rnd)),
            ("Mnemonic", "Commands"),
        ]))
    out.append("  </MQTT_Subscribe>")
    out.append("</MQTT_Set_Topic>")
    return "\n".join(out) + "\n"


def devices(rnd):
    out = ["<DALI_Access>"]
    for n in range(64):
        device = f"DALI_ID_DEVICE_{n}"
        out.append(f"  <{device}>{rnd.choice(['1', '0', ' 1', ''])}</{device}>")
        out.append(f"  <{device}_MIN_MAN_VALUE>{rnd.choice(['1', '0'])}</{device}_MIN_MAN_VALUE>")
        level = rnd.choice(["Recall Old Value Level for Switch",
                            "Recall Min-Max Level for Switch", "", "x"])
        out.append(f"  <{device}_RECALL_LEVEL>{level}</{device}_RECALL_LEVEL>")
        if rnd.random() < 0.1:
            out.append(f"  <{device}_DIMMING_MODE>Start Break</{device}_DIMMING_MODE>")
    out.append("</DALI_Access>")
    return "\n".join(out) + "\n"


# Texts of the code tables and texts one change away from them, for the look-ups.
code_texts = [
    "Dimmer", "Led Lamp", "Sequencer", "Generic Input", "Relative Input", "Occupancy Sensor",
    "Button Released", "Button Stuck", "Long Press Repeat", "Long Press Stop", "Function Null",
    "Ramp Stop", "Toggle", "No Condition", "When Lower to Value", "When Greater to Value",
    "NAND Logic with Value", "NOR Logic with Value", "Still Occupied", "Movement Sensor",
    "Vacant", "Dim Up ", " Dim Up", "Dim U", "dim up", "When Equal to Valu", "When Equal to Values",
    "When Lower to Valuf", "Short Pres", "Short Prest", "Movemen", "A", "Ab", "Abc", "Abcd",
]
channel_texts = [
    "DALI Group 05", "DALI Group 123456789", "DALI Group 1234567890", "DALI Group 99999999999",
    "DALI Group 5 ", "DALI Group +5", "DALI Group DALI Channel 7", "DALI Channel -5",
    "DALI Channel 5DALI Group 2", "x DALI Group 3", "DALI Group ", "DALI Channel 0",
]
rule_function_texts = [
    "5 - f", "12345678 - f", "123456789 - f", "1234567890 - f", "5\t- f", "5 ", "+5 - f",
    "-5 - f", "5x - f", " ", "007 - x", "99999999999 - x",
]


def dali2(rnd):
    out = ["<DALI2_Access>", "  <DALI2_Functions_Rules>"]
    # A broken project may hold more functions or enabled rules than the tables take.
    for i in range(rnd.randint(0, 270 if broken else 252)):
        out.append("    " + row(rnd, [
            ("Function", rnd.choice(["Dim Up", "Dim Down", "Off", "", "?"] + code_texts)),
            ("Condition", rnd.choice(["When Equal to Value", "", "?"] + code_texts)),
            ("Value", rnd.choice(["Short Press", "Long Press", "12,5", "3.25", "", "x"] +
                                 code_texts)),
            ("Channel", rnd.choice(["DALI Group 3", "DALI Channel 12", "DALI Broadcast", "",
                                    "DALI Group x"] + channel_texts)),
            ("Val", number_text(rnd)), ("Next_Function", number_text(rnd)),
            ("Mnemonic", f"Function {i}"),
        ]))
    out.append("  </DALI2_Functions_Rules>")
    out.append("  <DALI2_SetAccess_Rules>")
    for i in range(rnd.randint(0, 420 if broken else 250)):
        sensor = rnd.random() < 0.5
        attrs = [
            ("Enable", rnd.choice(["Y", "Y", "Y", "N", "y", "", "YY", "Y "])),
            ("DeviceSensor", ("Sensor" if sensor else "Device") if rnd.random() < 0.9 else
             rnd.choice(["Sensors", "sensor", "Senso", ""])),
            ("Type", rnd.choice(["Push Button", "Occupancy Sensor", "Light Sensor", "", "?"] +
                                code_texts)),
            ("ChannelNumber", number_text(rnd)), ("Instance", number_text(rnd)),
            ("Command", number_text(rnd)), ("TimeSend", number_text(rnd)),
            ("TimeOut", number_text(rnd)), ("Function", rnd.choice(["3 - F", "12 - G", "", "x y"] + rule_function_texts)),
            ("Position", number_text(rnd)), ("NumBytes", rnd.choice(["1", "2", ""])),
            ("Mnemonic", f"Rule {i}"),
        ]
        if rnd.random() < 0.1:
            attrs.append(("Event", rnd.choice(["Short Press", "5", "x", ""] + code_texts)))
        out.append("    " + row(rnd, attrs))
    out.append("  </DALI2_SetAccess_Rules>")
    out.append("</DALI2_Access>")
    return "\n".join(out) + "\n"


def write_project(rnd, folder):
    global broken
    broken = rnd.random() < 0.3
    os.makedirs(folder)
    for name, make in (("ParGen.xml", pargen), ("MQTT_Set_Topic.xml", topics),
                       ("DALI_Access.xml", devices), ("DALI2_Access.xml", dali2)):
        if rnd.random() < 0.05:
            continue  # a project without this file
        text = make(rnd)
        if rnd.random() < 0.1:
            text = text.replace("\n", "\r\n")
        if broken and rnd.random() < 0.05:
            text += "<Second/>\n"
        with open(os.path.join(folder, name), "w", encoding="utf-8", newline="") as f:
            f.write(text + "<!--SW_VERSION = 1.305-->\n")


def compile_with(cli, folder):
    shutil.rmtree(os.path.join(folder, "bin"), ignore_errors=True)
    run = subprocess.run([cli, "compile", folder], capture_output=True, text=True)
    banks = []
    for n in (1, 2, 3):
        path = os.path.join(folder, "bin", f"bank{n}.bin")
        banks.append(open(path, "rb").read() if os.path.exists(path) else None)
    return run.returncode, run.stdout, run.stderr, banks


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old_cli")
    parser.add_argument("new_cli")
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", help="folder to keep the projects that differ in")
    args = parser.parse_args()

    rnd = random.Random(args.seed)
    differ = 0
    failed = 0
    with tempfile.TemporaryDirectory(prefix="corvane-diff-") as tmp:
        for i in range(args.count):
            folder = os.path.join(tmp, f"p{i}")
            write_project(rnd, folder)
            old = compile_with(args.old_cli, folder)
            new = compile_with(args.new_cli, folder)
            failed += old[0] != 0
            if old != new:
                differ += 1
                print(f"project {i}: old and new differ "
                      f"(exit {old[0]} / {new[0]}; {old[2].strip()!r} / {new[2].strip()!r})")
                if args.keep:
                    shutil.copytree(folder, os.path.join(args.keep, f"p{i}"))
    print(f"{args.count} projects (seed {args.seed}), {failed} refused by the old build; "
          f"{differ} differ")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
