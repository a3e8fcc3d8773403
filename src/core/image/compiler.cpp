#include "core/image/compiler.h"

#include "core/common/folder_lock.h"
#include "core/common/xml_reader.h"
#include "core/files/dali2_file.h"
#include "core/files/device_file.h"
#include "core/files/par_gen_file.h"
#include "core/files/topic_file.h"
#include "core/fleet/placeholder.h"
#include "core/image/compile_error.h"
#include "core/image/dali_image.h"
#include "core/image/gen_param.h"
#include "core/image/memory_map.h"
#include "core/image/mqtt_image.h"
#include "core/image/number_fields.h"
#include "core/image/setting_elements.h"

#include <array>
#include <memory>
#include <optional>
#include <system_error>

namespace corvane::core {

namespace fs = std::filesystem;

namespace {

// Parses a project file when it exists; std::nullopt when it does not. A file that is there
// but cannot be read or parsed, or a path that cannot even be looked at (a folder on the way
// that may not be searched, a loop of links), is an error with the reader's reason.
std::optional<xml::Document> load_if_present(const fs::path& path) {
    Result<std::optional<xml::Document>> document = xml::Document::load_if_present(path);
    if (document) return std::move(*document);
    throw CompileError(document.reason());
}

// Runs a reader and puts the file's name in front of its error message.
template <typename F> auto in_file(const fs::path& path, F&& read) {
    try {
        return read();
    } catch (const CompileError& e) {
        throw CompileError(path.filename().string() + ": " + e.what());
    }
}

// A template is never compiled, so it cannot be flashed by mistake: the first placeholder
// found is named. The quick look finds none in an ordinary project; only a document that may
// hold one is read for the places.
void refuse_placeholders(const std::optional<xml::Document>& document, const char* file_name) {
    if (!document || !fleet::document_may_hold_placeholder(*document)) return;
    const std::vector<fleet::Placeholder> found =
        fleet::placeholders_in_file(file_name, document->root());
    if (found.empty()) return;
    throw CompileError(fleet::place_text(found.front()) + " still holds the placeholder ${" +
                       found.front().name +
                       "}: a template becomes a project with corvane-cli new or fleet");
}

// Everything one compile run builds; a fresh one per run, so nothing carries over.
struct CompileRun {
    TGen_Param gen_param;
    TMQTT mqtt;
    DaliImage dali;
    NumberReader numbers;

    BankImages run(const ProjectFiles& files, PlaceholderRule rule) {
        const auto pargen = load_if_present(files.ParGen);
        const auto topics = load_if_present(files.MQTT_Set_Topic);
        const auto devices = load_if_present(files.DALI_Access);
        const auto dali2 = load_if_present(files.DALI2_Access);
        // Found by its name, before anything is read from it.
        pugi::xml_node dali2_root;
        if (dali2) {
            const Result<pugi::xml_node> root = dali2_file::find_root(*dali2);
            if (!root)
                throw CompileError(files.DALI2_Access.filename().string() + ": " + root.reason());
            dali2_root = *root;
        }
        if (rule == PlaceholderRule::refuse) {
            refuse_placeholders(pargen, par_gen_file::file_name);
            refuse_placeholders(topics, topic_file::file_name);
            refuse_placeholders(dali2, dali2_file::file_name);
        }
        if (pargen) {
            // Both read the same settings: their children are indexed once.
            const SettingElements settings(pargen->root());
            gen_param.apply_general_settings(settings, numbers);
            mqtt.apply_mqtt_settings(settings, numbers);
        }
        if (topics) {
            in_file(files.MQTT_Set_Topic, [&] { mqtt.read_topic_lists(topics->root(), numbers); });
        }
        const std::size_t mqtt_length = mqtt.assign_offsets();
        if (mqtt_length > memory_map::mqtt_image_max_size) {
            throw CompileError(
                "the MQTT image needs " + std::to_string(mqtt_length) + " bytes; at most " +
                std::to_string(memory_map::mqtt_image_max_size) + " fit below the DALI image");
        }
        if (devices) {
            dali.read_device_flags(devices->root());
        }
        Dali2Counts counts;
        if (dali2) {
            counts =
                in_file(files.DALI2_Access, [&] { return dali.read_rules(dali2_root, numbers); });
            in_file(files.DALI2_Access, [&] { dali.read_functions(dali2_root, numbers); });
        }
        gen_param.set_dali2_counts(counts.positions, counts.rules);

        BankImages images;
        gen_param.set_image_addresses(
            memory_map::mqtt_image_address, memory_map::dali2_rules_address,
            memory_map::dali2_functions_address, memory_map::dali_device_flags_address);
        images.bank2.reserve(mqtt_length + 3);
        mqtt.write_image(memory_map::mqtt_image_address, images.bank2);
        images.bank2.resize((images.bank2.size() + 3) / 4 * 4, 0);
        images.bank3.reserve(memory_map::dali_image_size);
        dali.write_image(images.bank3);
        const auto& record = gen_param.finish();
        images.bank1.assign(record.begin(), record.end());
        return images;
    }
};

} // namespace

ProjectFiles ProjectFiles::in(const fs::path& project_dir) {
    return {project_dir / par_gen_file::file_name, project_dir / topic_file::file_name,
            project_dir / device_file::file_name, project_dir / dali2_file::file_name};
}

CompileResult compile_project(const ProjectFiles& files, std::vector<NarrowedValue>* narrowed,
                              PlaceholderRule rule) {
    try {
        // The records are large (the DALI tables alone are 8 KB), so they live on the heap.
        auto run = std::make_unique<CompileRun>();
        run->numbers = NumberReader(narrowed);
        return run->run(files, rule);
    } catch (const CompileError& e) {
        return Failure::because(e.what());
    }
}

fs::path bank_path(const fs::path& project_dir, int bank) {
    return project_dir / "bin" / ("bank" + std::to_string(bank) + ".bin");
}

WriteResult write_bank_files(const fs::path& project_dir, const BankImages& images) {
    // bank2 holds the broker's password and the TLS key; the set is kept private as a whole.
    const std::array<FileContent, 3> files{{
        {bank_path(project_dir, 1).filename(), as_chars(images.bank1), FileAccess::owner_only},
        {bank_path(project_dir, 2).filename(), as_chars(images.bank2), FileAccess::owner_only},
        {bank_path(project_dir, 3).filename(), as_chars(images.bank3), FileAccess::owner_only},
    }};
    const Result<ProjectsLock> lock = ProjectsLock::for_saving(project_dir);
    if (!lock) return lock.failure();
    return write_folder_set(project_dir / "bin", files);
}

} // namespace corvane::core
