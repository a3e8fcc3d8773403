#include "fuzz_entries.h"

#include "cli/inspect_render.h"
#include "core/archive/project_archive.h"
#include "core/check/image_diff.h"
#include "core/common/file_io.h"
#include "core/common/folder_lock.h"
#include "core/common/path_util.h"
#include "core/common/staged_folder.h"
#include "core/common/text_encoding.h"
#include "core/common/text_table.h"
#include "core/commsettings/pargen_file.h"
#include "core/image/bank_inspect.h"
#include "core/image/compiler.h"
#include "core/mqtt/mqtt_topics.h"
#include "core/shell/settings.h"
#include "core/text/language_file.h"
#include "core/text/language_writer.h"
#include "core/update/flash_history.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace corvane::fuzz {

namespace fs = std::filesystem;

namespace {

std::string_view as_text(std::span<const std::uint8_t> input) {
    return {reinterpret_cast<const char*>(input.data()), input.size()};
}

void write(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A folder of this process for the files the readers take by path; removed at exit.
class Scratch {
public:
    Scratch() {
#ifdef _WIN32
        // The process id: the replay runs several targets at once, each in its own process.
        const std::string id = std::to_string(::_getpid());
#else
        const std::string id = std::to_string(::getpid());
#endif
        // A memory file system where there is one: the settings are saved with syncs.
        std::error_code ec;
        const fs::path base =
            fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        dir = base / ("corvane-fuzz-" + id);
        fs::create_directories(dir);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
};

const fs::path& scratch() {
    static const Scratch folder;
    return folder.dir;
}

// --- bank files -------------------------------------------------------------------------------

std::string rendered_text(const core::InspectNode& tree) {
    std::ostringstream out;
    cli::write_text(out, tree, 2);
    return out.str();
}

std::string rendered_json(const core::InspectNode& tree) {
    return cli::to_json(tree).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The listing and the JSON of a decoded bank stay within a small multiple of the file's size.
Fault check_output_size(const core::InspectNode& tree, std::size_t input_size, int bank) {
    const std::size_t limit = 40 * input_size + 16384;
    const std::size_t text = rendered_text(tree).size();
    const std::size_t json = rendered_json(tree).size();
    if (text > limit || json > limit) {
        return "bank " + std::to_string(bank) + " of " + std::to_string(input_size) +
               " bytes decodes to " + std::to_string(text) + " bytes of text and " +
               std::to_string(json) + " of JSON";
    }
    return std::nullopt;
}

// Byte 0 chooses the bank and the options, the rest is the file.
Fault bank_decoder(std::span<const std::uint8_t> input) {
    if (input.empty()) return std::nullopt;
    const int bank = input[0] % 3 + 1;
    core::InspectOptions options;
    options.show_secrets = (input[0] & 0x04) != 0;
    if (bank == 3 && (input[0] & 0x08) != 0) options.dali2_rule_count = (input[0] >> 4) * 20u;
    const auto bytes = input.subspan(1);
    const core::InspectResult result = core::inspect_bank(bank, bytes, options);
    if (!result) {
        if (result.reason().empty())
            return "bank " + std::to_string(bank) + ": an error without a reason";
        return std::nullopt;
    }
    return check_output_size((*result), bytes.size(), bank);
}

// --- the compile of a project -----------------------------------------------------------------

std::span<const std::uint8_t> as_bytes(const core::Bytes& bytes) {
    return {bytes.data(), bytes.size()};
}

// What the compiler writes must decode without error and without a warning: warnings are for
// values the compiler never writes.
Fault check_banks(const core::BankImages& images) {
    const auto bank1 = core::inspect_bank1(as_bytes(images.bank1));
    if (!bank1) return "the compiled bank 1 does not decode: " + bank1.reason();
    core::InspectOptions options;
    options.dali2_rule_count =
        static_cast<std::uint32_t>(bank1->at("DALI2_Rule_Count").as_integer());
    const auto bank2 = core::inspect_bank2(as_bytes(images.bank2));
    if (!bank2) return "the compiled bank 2 does not decode: " + bank2.reason();
    const auto bank3 = core::inspect_bank3(as_bytes(images.bank3), options);
    if (!bank3) return "the compiled bank 3 does not decode: " + bank3.reason();
    const std::array<const core::InspectResult*, 3> banks{&bank1, &bank2, &bank3};
    for (std::size_t i = 0; i < banks.size(); ++i) {
        if (const core::InspectNode* warnings = (*banks[i])->find("warnings")) {
            return "the compiled bank " + std::to_string(i + 1) +
                   " decodes with a warning: " + warnings->at(0).as_text();
        }
    }
    return std::nullopt;
}

// A sound project in the scratch folder; one of its files is replaced by the input at a time.
class SoundProject {
public:
    SoundProject() : dir(scratch() / "project"), files(core::ProjectFiles::in(dir)) {
        fs::create_directories(dir);
        const fs::path source = CORVANE_FUZZ_PROJECT;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            core::Result<std::string> read = core::read_file(source / slot(i).filename());
            if (!read) throw std::runtime_error(read.reason());
            sound[i] = std::move(*read);
            write(slot(i), sound[i]);
        }
    }
    fs::path slot(std::size_t i) const { return *slots[i]; }

    fs::path dir;
    core::ProjectFiles files;
    std::array<const fs::path*, 4> slots{&files.ParGen, &files.MQTT_Set_Topic, &files.DALI_Access,
                                         &files.DALI2_Access};
    std::array<std::string, 4> sound;
};

// Byte 0 chooses the project file the rest replaces.
Fault compile(std::span<const std::uint8_t> input) {
    if (input.empty()) return std::nullopt;
    static SoundProject project;
    const std::size_t slot = input[0] % project.slots.size();
    write(project.slot(slot), as_text(input.subspan(1)));
    const core::CompileResult result = core::compile_project(project.files);
    write(project.slot(slot), project.sound[slot]);
    if (!result) {
        if (result.reason().empty()) return "a compile error without a message";
        return std::nullopt;
    }
    return check_banks((*result));
}

// --- the files the windows read and write -----------------------------------------------------

// The entries a language file changes must come back from the lines the writer makes of them.
Fault language(std::span<const std::uint8_t> input) {
    // Tables copied once and put back entry by entry: a copy per input would cost more than
    // everything else the target does.
    static const core::TextTable built_in = [] {
        core::TextTable table;
        table.Build_Text_Table();
        return table;
    }();
    static core::TextTable read = built_in;
    static core::TextTable again = built_in;
    const std::string decoded = core::decode_text_file(as_text(input));
    if (!core::is_valid_utf8(decoded)) return "the decoded language file is not UTF-8";
    core::apply_language_text(read, decoded);
    std::vector<int> changed;
    std::string written;
    for (int n = 0; n < core::TextTable::Text_Table_Size; ++n) {
        if (read[n] == built_in[n]) continue;
        changed.push_back(n);
        if (const auto line = core::format_language_line(n, read[n])) written += *line + "\n";
    }
    core::apply_language_text(again, core::decode_text_file(written));
    Fault fault;
    for (const int n : changed) {
        if (!fault && read[n] != again[n] && core::format_language_line(n, read[n])) {
            fault = "entry " + std::to_string(n) + " reads \"" + read[n] +
                    "\" but comes back from the written line as \"" + again[n] + "\"";
        }
        read.set(n, built_in[n]);
        again.set(n, built_in[n]);
    }
    return fault;
}

Fault settings(std::span<const std::uint8_t> input) {
    const fs::path file = scratch() / "Corvane.xml";
    write(file, as_text(input));
    const core::Settings read = core::read_settings(file);
    if (!core::write_settings(file, read)) return "the settings cannot be written";
    const core::Settings again = core::read_settings(file);
    if (!(read == again)) return "the settings changed through a save and a load";
    return std::nullopt;
}

Fault pargen(std::span<const std::uint8_t> input) {
    core::ParGenModel read;
    if (!read.load_text(std::string(as_text(input)), "ParGen.xml")) return std::nullopt;
    const std::string written = read.to_xml();
    core::ParGenModel again;
    if (const core::Result<> loaded = again.load_text(written, "ParGen.xml"); !loaded)
        return "the written ParGen.xml does not load: " + loaded.reason();
    for (const core::ParElement& e : core::par_elements) {
        if (read.value(e.name) != again.value(e.name)) {
            return std::string(e.name) + " reads \"" + read.value(e.name) +
                   "\" but comes back as \"" + again.value(e.name) + "\"";
        }
    }
    if (again.to_xml() != written) return "ParGen.xml is written differently the second time";
    return std::nullopt;
}

Fault mqtt_topics(std::span<const std::uint8_t> input) {
    const fs::path file = scratch() / core::MqttTopics::file_name;
    write(file, as_text(input));
    core::MqttTopics read;
    if (!read.load(file)) return std::nullopt;
    const std::string written = read.file_xml();
    write(file, written);
    core::MqttTopics again;
    if (const core::Result<> loaded = again.load(file); !loaded)
        return "the written topics do not load: " + loaded.reason();
    // Rows past the first empty topic are not part of the list; the written ones must survive.
    for (const core::TopicTable t : {core::TopicTable::publish, core::TopicTable::subscribe}) {
        const core::Grid& a = read.grid(t);
        const core::Grid& b = again.grid(t);
        const int rows = t == core::TopicTable::publish ? read.publish_count() : 0;
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c < a.col_count(); ++c) {
                if (a.text(r, c) != b.text(r, c)) {
                    return "publish row " + std::to_string(r) + " column " + std::to_string(c) +
                           " reads \"" + a.text(r, c) + "\" but comes back as \"" + b.text(r, c) +
                           "\"";
                }
            }
        }
    }
    if (again.file_xml() != written) return "the topics are written differently the second time";
    return std::nullopt;
}

// --- the flash history ------------------------------------------------------------------------

// The entries of a folder, by name, with what each is.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code status_ec;
        const fs::file_status st = it->symlink_status(status_ec);
        out.push_back(it->path().filename().string() + (fs::is_symlink(st)     ? "@"
                                                        : fs::is_directory(st) ? "/"
                                                                               : ""));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Byte 0: the number of hand-overs (0 to 3) and whether history/ itself is a link out of the
// project; then one line per entry of history/ before the hand-overs: its name, and a last
// character that says what it is ('/' a folder, '@' a link to the folder outside, else a file).
// Nothing outside the project may change, nothing but the tool's own copies and leftovers may
// go, the copy just made is the newest, and at most the limit is kept.
Fault history(std::span<const std::uint8_t> input) {
    if (input.empty()) return std::nullopt;
    const fs::path base = scratch() / "history";
    std::error_code ignored;
    fs::remove_all(base, ignored);
    const fs::path project = base / "P";
    const fs::path outside = base / "outside";
    fs::create_directories(outside / "2026-01-01T00-00-00Z");
    fs::create_directories(outside / ".incomplete-2026-01-01T00-00-00Z");
    write(outside / "kept", "x");
    fs::create_directories(project / "bin");
    for (const char* file : {"ParGen.xml", "Ethernet_Update.xml"})
        write(project / file, "<x/>");
    for (int bank = 1; bank <= 3; ++bank)
        write(core::bank_path(project, bank), "bank");

    const int handovers = input[0] & 3;
    const fs::path history = project / core::history_folder_name;
    if ((input[0] & 4) != 0) {
        fs::create_directory_symlink(outside, history, ignored);
    } else {
        fs::create_directories(history);
        std::string_view rest = as_text(input.subspan(1));
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find('\n'), rest.size());
            std::string line(rest.substr(0, end));
            rest.remove_prefix(std::min(end + 1, rest.size()));
            if (line.size() < 2) continue;
            const char kind = line.back();
            line.pop_back();
            if (!core::is_plain_file_name(line) || line.size() > 100) continue;
            const fs::path entry = history / core::path_from_utf8(line);
            // A name given twice keeps what it was made first.
            if (fs::exists(fs::symlink_status(entry, ignored))) continue;
            if (kind == '/')
                fs::create_directories(entry / "bin", ignored);
            else if (kind == '@')
                fs::create_directory_symlink(outside, entry, ignored);
            else
                write(entry, "user");
        }
    }
    const std::vector<std::string> outside_before = listing(outside);
    std::vector<std::string> others_before;
    for (const std::string& name : listing(history)) {
        const std::string bare = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
        const bool own = (name.back() == '/' && core::parse_flash_copy_name(bare)) ||
                         ((name.back() == '/' || name.back() == '@') &&
                          core::is_staged_folder_name(name.substr(0, name.size() - 1)));
        if (!own) others_before.push_back(name);
    }

    const auto when = std::chrono::sys_days{std::chrono::year{2026} / 12 / 14};
    for (int i = 0; i < handovers; ++i) {
        fs::path made;
        const core::FlashRecord record{project, project / "Ethernet_Update.xml", 0, "ended", when};
        const core::WriteResult r = core::record_flash(record, &made);
        if (!r) {
            if (r.reason().empty()) return "a history copy failed without a reason";
            continue;
        }
        if (core::last_flash(project) != made) return "the copy just made is not the newest";
        if (core::flash_history(project).size() > core::flash_history_limit)
            return "more copies than the limit are kept";
    }
    if (listing(outside) != outside_before) return "something outside the project changed";
    std::vector<std::string> others_after;
    for (const std::string& name : listing(history))
        if (std::find(others_before.begin(), others_before.end(), name) != others_before.end())
            others_after.push_back(name);
    if (others_after != others_before) return "an entry the tool did not make was removed";
    for (const fs::path& copy : core::flash_history(project))
        if (!core::parse_flash_copy_name(copy.filename().string()))
            return "a listed copy is not named as a copy: " + copy.filename().string();
    return std::nullopt;
}

// diff --last's reading of a copy: byte 0 says which bank files the copy holds (bits 0 to 2),
// bytes 1 to 4 the sizes of bank 1 and bank 2 (16 bits each, little endian), and the rest is
// the three files in turn. A damaged copy is named as such; the banks it holds are decoded and
// compared with the sound project's, never read as a project of their own.
Fault history_copy(std::span<const std::uint8_t> input) {
    if (input.size() < 5) return std::nullopt;
    const std::size_t sizes[] = {std::size_t{input[1]} | std::size_t{input[2]} << 8,
                                 std::size_t{input[3]} | std::size_t{input[4]} << 8, input.size()};
    const fs::path copy = scratch() / "copy" / "2026-12-14T16-55-03Z_000001";
    std::error_code ignored;
    fs::remove_all(copy.parent_path(), ignored);
    fs::create_directories(copy / "bin");
    std::string_view rest = as_text(input.subspan(5));
    for (int bank = 1; bank <= 3; ++bank) {
        const std::size_t size = std::min(sizes[bank - 1], rest.size());
        if ((input[0] >> (bank - 1)) & 1)
            write(copy / "bin" / ("bank" + std::to_string(bank) + ".bin"), rest.substr(0, size));
        rest.remove_prefix(size);
    }
    const core::Result<fs::path> banks = core::flash_copy_banks(copy);
    const bool whole = (input[0] & 7) == 7;
    if (!banks) {
        if (whole) return "a copy with all three banks is called damaged: " + banks.reason();
        if (banks.reason().find("damaged") == std::string::npos)
            return "a damaged copy is not named as such: " + banks.reason();
        return std::nullopt;
    }
    if (!whole) return "a copy without all three banks is read";
    const core::Result<core::ImageSet> before = core::load_image_set(*banks);
    if (!before) return before.reason().empty() ? "a refused copy without a reason" : Fault{};
    if (before->description.find("compiled") != std::string::npos)
        return "the copy's banks were compiled as a project";
    static SoundProject project;
    static const core::CompileResult sound = core::compile_project(project.files);
    if (!sound) return "the sound project does not compile: " + sound.reason();
    const core::Result<core::ImageDiff> diff = core::diff_images(before->images, *sound, false);
    if (!diff && diff.reason().empty()) return "a failed comparison without a reason";
    return std::nullopt;
}

// --- a project archive -----------------------------------------------------------------------

// The bytes as an archive: its check, and for one that passes the import into a projects folder
// of the scratch folder. Nothing may land outside the new project, and nothing of a refused
// archive may land at all.
Fault import(std::span<const std::uint8_t> input) {
    const fs::path projects = scratch() / "projects";
    std::error_code ec;
    fs::remove_all(projects, ec);
    fs::create_directories(projects);
    const core::Result<core::archive::CheckedArchive> checked =
        core::archive::check_archive(as_text(input));
    if (!checked) {
        if (checked.reason().empty()) return "an archive refused without a reason";
        return std::nullopt;
    }
    const core::Result<core::archive::Imported> imported =
        core::archive::import_project(projects, "Imported", *checked, {});
    if (!imported) return "a checked archive that does not import: " + imported.reason();
    for (const auto& entry : fs::directory_iterator(projects))
        if (entry.path().filename() != "Imported" &&
            entry.path().filename() != core::projects_lock_file_name)
            return "the import left " + entry.path().filename().string() + " beside the project";
    for (const core::archive::ArchiveFile& f : checked->files) {
        const core::Result<std::string> back = core::read_file(imported->folder / f.name);
        if (!back || *back != f.bytes) return f.name + " was not written as the archive holds it";
    }
    return std::nullopt;
}

constexpr std::array<Target, 9> all_targets{{
    {"import", import},
    {"history", history},
    {"history_copy", history_copy},
    {"compile", compile},
    {"language", language},
    {"settings", settings},
    {"pargen", pargen},
    {"mqtt_topics", mqtt_topics},
    {"bank", bank_decoder},
}};

} // namespace

std::span<const Target> targets() {
    return all_targets;
}

const Target* find_target(std::string_view name) {
    for (const Target& t : all_targets) {
        if (name == t.name) return &t;
    }
    throw std::invalid_argument("no fuzz target " + std::string(name));
}

} // namespace corvane::fuzz
