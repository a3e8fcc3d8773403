#include "core/commsettings/pargen_file.h"

#include "core/common/folder_lock.h"
#include "core/common/number_parser.h"
#include "core/common/product.h"
#include "core/common/text_table.h"
#include "core/common/xml_reader.h"
#include "core/common/xml_writer.h"

namespace corvane::core {

namespace {

// The lists of the index elements: fixed items, or a run of texts of the table.
struct ParList {
    // Compared with ParElement::name; an element with no entry here has no list.
    std::string_view element;
    std::vector<std::string> fixed;
    // An inclusive range of text numbers. The defaults 0 and -1 form an empty range, which is how
    // an entry with fixed items is told from one with texts.
    int first_text = 0;
    int last_text = -1;
};

// Built on the first call and kept for the life of the program, so the pointers list_of() gives
// out stay valid.
const std::vector<ParList>& par_lists() {
    // The number of items must equal list_size in par_elements, because par_read_value() judges an
    // index by list_size and not by this list. Texts 542 to 553, for instance, are 12 items, and
    // WiFi_Channel has list_size 12.
    static const std::vector<ParList> lists = {
        {"MQTT_Will_QoS", {"0", "1", "2"}},
        {"WiFi_Type", {}, 481, 483},
        {"WiFi_Secure_Type", {}, 518, 521},
        {"WiFi_Max_Client", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"WiFi_Channel", {}, 542, 553},
    };
    return lists;
}

const ParList* list_of(const ParElement& element) {
    for (const ParList& list : par_lists())
        if (list.element == element.name) return &list;
    // Also the answer for text, number, octet and flag elements, so callers must test for null.
    return nullptr;
}

} // namespace

// Builds a new vector at each call, so a list made of texts follows the table passed in, while a
// fixed list ignores that table.
std::vector<std::string> par_list_items(const ParElement& element, const TextTable& texts) {
    const ParList* list = list_of(element);
    if (!list) return {};
    if (list->last_text < list->first_text) return list->fixed;
    std::vector<std::string> items;
    for (int n = list->first_text; n <= list->last_text; ++n)
        items.push_back(texts[n]);
    return items;
}

bool par_list_from_texts(const ParElement& element) {
    const ParList* list = list_of(element);
    return list && list->last_text >= list->first_text;
}

ParGenModel::ParGenModel() : values_(par_gen_file::default_values()) {}

Result<ParLoad> ParGenModel::load(const std::filesystem::path& path) {
    // Before the read, so that a change between the two shows at OK rather than being missed.
    FileStamp stamp = FileStamp::take(path);
    *this = ParGenModel();
    on_disk_ = std::move(stamp);
    Result<std::optional<par_gen_file::Reading>> read = par_gen_file::load(path);
    if (!read) return read.failure();
    if (!*read) return ParLoad::missing;
    load(**read);
    return ParLoad::read;
}

Result<> ParGenModel::load_text(std::string text, std::string_view name) {
    *this = ParGenModel();
    const Result<xml::Document> doc = xml::Document::parse(std::move(text), name);
    if (!doc) return doc.failure();
    load(par_gen_file::read(doc->root()));
    return {};
}

std::string ParGenModel::to_xml() const {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(par_gen_file::root_name);
    for (std::size_t i = 0; i < par_elements.size(); ++i) {
        pugi::xml_node node = root.append_child(par_elements[i].name.data());
        if (!values_[i].empty()) node.append_child(pugi::node_pcdata).set_value(values_[i].c_str());
    }
    xml::append_version_comment(doc, Software_Version);
    return xml::document_text(doc);
}

WriteResult ParGenModel::save(const std::filesystem::path& path) const {
    const Result<ProjectsLock> lock = ProjectsLock::for_saving(path.parent_path());
    if (!lock) return lock.failure();
    // The broker's password and the TLS key's password are kept in it.
    return write_file_atomic(path, to_xml(), FileAccess::owner_only);
}

// Stores the value as given, without par_read_value(), so callers must pass the written form:
// flag() takes only "1" as on.
void ParGenModel::set_value(std::string_view name, std::string value) {
    values_[par_element_index(name)] = std::move(value);
}

// -1 stands both for a stored "-1" and for a text that is no integer. The index is not compared
// with list_size here.
int ParGenModel::index(std::string_view name) const {
    const auto n = parse_int(value(name));
    return n ? *n : -1;
}

} // namespace corvane::core
