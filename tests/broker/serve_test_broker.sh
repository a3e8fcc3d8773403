#!/usr/bin/env bash
# Starts Debian's mosquitto on 127.0.0.1 for the broker tests, with certificates made by openssl
# (EC keys, quick to make) and one listener per case:
#   PLAIN          anonymous
#   PASSWORD       user "installer", password "s3cret"
#   TLS            certificate for localhost and 127.0.0.1, signed by the test CA
#   TLS_CLIENT     as TLS, and a client certificate of the test CA is required
#   TLS_EXPIRED    an expired certificate of the test CA
#   TLS_OTHER_NAME a certificate for broker.example only
#   STRICT_ID      refuses an empty client ID
# Usage: serve_test_broker.sh DIR PLAIN PASSWORD TLS TLS_CLIENT TLS_EXPIRED TLS_OTHER_NAME STRICT_ID
# DIR then holds the PEM files (ca.crt, other_ca.crt, server.crt, client.crt, client.key,
# client_enc.key), ports.txt (the seven ports in that order), mosquitto.pid and the logs. It
# returns once the broker listens: 0; 2 with "missing: ..." when a program is not installed;
# 1 otherwise, with the step that failed. Stop the broker with: kill "$(cat DIR/mosquitto.pid)"
set -uo pipefail
dir=$1
shift
[ $# -eq 7 ] || { echo "usage: $0 DIR and seven ports" >&2; exit 1; }
ports=("$@")
for program in mosquitto openssl mosquitto_passwd; do
    found=
    for d in /usr/sbin /usr/bin /sbin /bin; do [ -x "$d/$program" ] && found=$d/$program; done
    [ -n "$found" ] || { echo "missing: $program is not installed"; exit 2; }
    [ "$program" = mosquitto ] && mosquitto=$found
done
mkdir -p "$dir"
cd "$dir" || exit 1
dir=$PWD

cat >ca.cnf <<'CNF'
[ca]
default_ca = test
[test]
dir = .
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any
copy_extensions = copy
unique_subject = no
[any]
commonName = supplied
CNF
: >index.txt
echo 01 >serial
key="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
sign="openssl ca -batch -config ca.cnf -cert ca.crt -keyfile ca.key -notext"
steps=(
    "openssl req -x509 $key -keyout ca.key -out ca.crt -subj /CN=Corvane-Test-CA -days 30"
    "openssl req -x509 $key -keyout other_ca.key -out other_ca.crt -subj /CN=Other-CA -days 30"
    "openssl req $key -keyout server.key -out server.csr -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1"
    "$sign -in server.csr -out server.crt -days 30"
    "$sign -in server.csr -out expired.crt -startdate 20200101000000Z -enddate 20200201000000Z"
    "openssl req $key -keyout other.key -out other.csr -subj /CN=broker.example -addext subjectAltName=DNS:broker.example"
    "$sign -in other.csr -out other.crt -days 30"
    "openssl req $key -keyout client.key -out client.csr -subj /CN=converter"
    "$sign -in client.csr -out client.crt -days 30"
    "openssl pkey -in client.key -aes256 -passout pass:keypass -out client_enc.key"
    "mosquitto_passwd -b -c passwords installer s3cret"
)
for step in "${steps[@]}"; do
    if ! $step >>tools.log 2>&1; then
        echo "failed: $step"
        cat tools.log
        exit 1
    fi
done

tls() { # port, certificate, key
    printf 'listener %s 127.0.0.1\nallow_anonymous true\ncertfile %s\nkeyfile %s\n' \
        "$1" "$dir/$2" "$dir/$3"
}
{
    printf 'per_listener_settings true\npersistence false\nlog_dest stderr\n'
    # As root it would drop to a user who cannot read this folder.
    [ "$(id -u)" -eq 0 ] && echo "user root"
    printf 'listener %s 127.0.0.1\nallow_anonymous true\n' "${ports[0]}"
    printf 'listener %s 127.0.0.1\nallow_anonymous false\npassword_file %s\n' "${ports[1]}" \
        "$dir/passwords"
    tls "${ports[2]}" server.crt server.key
    tls "${ports[3]}" server.crt server.key
    printf 'cafile %s\nrequire_certificate true\n' "$dir/ca.crt"
    tls "${ports[4]}" expired.crt server.key
    tls "${ports[5]}" other.crt other.key
    printf 'listener %s 127.0.0.1\nallow_anonymous true\nallow_zero_length_clientid false\n' \
        "${ports[6]}"
} >mosquitto.conf
echo "${ports[*]}" >ports.txt

# The broker goes on when this script ends; its output goes to its log, not to the caller's.
"$mosquitto" -c "$dir/mosquitto.conf" >mosquitto.log 2>&1 </dev/null &
pid=$!
echo "$pid" >mosquitto.pid
accepts() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for ((i = 0; i < 500; ++i)); do
    accepts "${ports[0]}" && accepts "${ports[6]}" && exit 0
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "mosquitto stopped:"
        cat mosquitto.log
        exit 1
    fi
    sleep 0.02
done
echo "mosquitto does not listen:"
cat mosquitto.log
exit 1
