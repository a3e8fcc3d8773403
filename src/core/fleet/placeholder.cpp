#include "core/fleet/placeholder.h"

#include "core/common/file_io.h"
#include "core/common/path_util.h"
#include "core/common/text_encoding.h"
#include "core/common/xml_reader.h"
#include "core/common/xml_writer.h"
#include "core/files/dali2_file.h"
#include "core/files/device_file.h"
#include "core/files/par_gen_file.h"
#include "core/files/topic_file.h"
#include "core/files/topic_keywords.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <set>

namespace corvane::core::fleet {

namespace fs = std::filesystem;

namespace {

bool ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool name_char(char c) {
    return ascii_letter(c) || (c >= '0' && c <= '9') || c == '_';
}

// The length of the legend keyword that starts at text's first "$", 0 when none does.
std::size_t keyword_at(std::string_view text) {
    for (const TopicKeyword& k : topic_keywords)
        if (text.starts_with(k.keyword)) return k.keyword.size();
    return 0;
}

template <std::size_t N>
void add_row_values(const char* file, const char* section,
                    const std::array<std::string_view, N>& attributes,
                    const std::vector<files::TableRow<N>>& rows, std::vector<Placeholder>& out) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t a = 0; a < N; ++a) {
            for (const PlaceholderSpan& span : placeholders_in(rows[r].text(a))) {
                out.push_back({std::string(span.name), file, static_cast<int>(r + 1),
                               std::string(section) + "." + std::string(attributes[a])});
            }
        }
    }
}

void add_pargen(const par_gen_file::Reading& reading, std::vector<Placeholder>& out) {
    for (std::size_t i = 0; i < par_element_count; ++i) {
        for (const PlaceholderSpan& span : placeholders_in(reading.values[i]))
            out.push_back({std::string(span.name), par_gen_file::file_name, 0,
                           std::string(par_elements[i].name)});
    }
}

void add_topics(const topic_file::Reading& reading, std::vector<Placeholder>& out) {
    add_row_values(topic_file::file_name, topic_file::publish_section,
                   topic_file::publish_attributes, reading.publish, out);
    add_row_values(topic_file::file_name, topic_file::subscribe_section,
                   topic_file::subscribe_attributes, reading.subscribe, out);
}

void add_dali2(const dali2_file::Reading& reading, std::vector<Placeholder>& out) {
    add_row_values(dali2_file::file_name, dali2_file::functions_section,
                   dali2_file::function_attributes, reading.functions, out);
    add_row_values(dali2_file::file_name, dali2_file::rules_section, dali2_file::rule_attributes,
                   reading.rules, out);
}

bool may_hold(const char* value) {
    return std::strstr(value, "${") != nullptr;
}

// Whether "${" occurs, in every parsed byte of a project file, on every compile. Templates
// hold many a "$" (their keywords), so a search that stops at each is slow; sixteen pairs of
// bytes are compared at a time instead where the processor can (every x86-64 one), which
// costs the compile about a quarter of the time memchr's stops took (5 against 19 µs on
// the maximal project).
bool holds_opening(std::string_view text) {
    const char* p = text.data();
    const std::size_t pairs = text.size() - 1; // text is not empty
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i dollar = _mm_set1_epi8('$');
    const __m128i brace = _mm_set1_epi8('{');
    for (; i + 16 <= pairs; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
        const __m128i both =
            _mm_and_si128(_mm_cmpeq_epi8(here, dollar), _mm_cmpeq_epi8(next, brace));
        if (_mm_movemask_epi8(both) != 0) return true;
    }
#endif
    for (; i < pairs; ++i)
        if (p[i] == '$' && p[i + 1] == '{') return true;
    return false;
}

constexpr std::array<const char*, 4> project_file_names = {
    par_gen_file::file_name, topic_file::file_name, device_file::file_name, dali2_file::file_name};

void append_escaped(std::string& out, std::string_view value) {
    for (const char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        // In an attribute a raw line break or tab would be read back as a blank.
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\t':
            out += "&#9;";
            break;
        default:
            out += c;
        }
    }
}

// The CDATA sections of an XML text, as the offsets where the content of each starts and ends.
// What may hold "<![CDATA[" as plain text is passed over: a comment, a processing instruction,
// and a declaration with the quoted values and bracketed subset it may hold. Attribute values
// and text hold no raw "<", so every other "<" starts a tag.
std::vector<std::pair<std::size_t, std::size_t>> cdata_sections(std::string_view text) {
    constexpr std::string_view open = "<![CDATA[";
    std::vector<std::pair<std::size_t, std::size_t>> sections;
    const auto after = [&](std::size_t from, std::string_view end) {
        const std::size_t at = text.find(end, from);
        return at == std::string_view::npos ? text.size() : at + end.size();
    };
    std::size_t i = text.find('<');
    while (i != std::string_view::npos && i < text.size()) {
        const std::string_view rest = text.substr(i);
        std::size_t next = i + 1;
        if (rest.starts_with(open)) {
            const std::size_t start = i + open.size();
            next = after(start, "]]>");
            sections.emplace_back(start, next == text.size() ? next : next - 3);
        } else if (rest.starts_with("<!--")) {
            next = after(i + 4, "-->");
        } else if (rest.starts_with("<?")) {
            next = after(i + 2, "?>");
        } else if (rest.starts_with("<!")) {
            char quote = 0;
            int depth = 0;
            for (next = i + 2; next < text.size(); ++next) {
                const char c = text[next];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++depth;
                } else if (c == ']') {
                    --depth;
                } else if (c == '>' && depth <= 0) {
                    ++next;
                    break;
                }
            }
        }
        i = text.find('<', next);
    }
    return sections;
}

// A value inside a CDATA section is read as it stands, so it goes in unescaped, but for what a
// section cannot hold: a "]]>", also one the value makes with the text around it, would end the
// section, so the section is closed before its ">" and opened again; a carriage return would be
// read back as a line feed, so it goes between two sections as a reference. The reader joins
// the sections of an element, and the value reads back byte for byte.
void append_in_cdata(std::string& out, std::string_view value, std::string_view after_value) {
    constexpr std::string_view reopen = "]]><![CDATA[";
    for (const char c : value) {
        if (c == '\r') {
            out += "]]>&#13;<![CDATA[";
            continue;
        }
        if (c == '>' && out.ends_with("]]")) out += reopen;
        out += c;
    }
    if ((out.ends_with("]]") && after_value.starts_with(">")) ||
        (out.ends_with("]") && after_value.starts_with("]>")))
        out += reopen;
}

} // namespace

bool valid_name(std::string_view name) {
    if (name.empty() || name.size() > max_name_length) return false;
    if (!ascii_letter(name[0]) && name[0] != '_') return false;
    for (const char c : name)
        if (!name_char(c)) return false;
    return true;
}

std::vector<PlaceholderSpan> placeholders_in(std::string_view text) {
    std::vector<PlaceholderSpan> spans;
    std::size_t i = text.find('$');
    while (i != std::string_view::npos) {
        const std::string_view rest = text.substr(i);
        if (const std::size_t keyword = keyword_at(rest)) {
            i = text.find('$', i + keyword);
            continue;
        }
        if (rest.size() > 2 && rest[1] == '{') {
            const std::size_t close = rest.find('}', 2);
            if (close != std::string_view::npos && valid_name(rest.substr(2, close - 2))) {
                spans.push_back({i, close + 1, rest.substr(2, close - 2)});
                i = text.find('$', i + close + 1);
                continue;
            }
        }
        i = text.find('$', i + 1);
    }
    return spans;
}

bool holds_placeholder(std::string_view text) {
    return text.find("${") != std::string_view::npos && !placeholders_in(text).empty();
}

std::string place_text(const Placeholder& p) {
    std::string text = p.file;
    if (p.row > 0) text += ", row " + std::to_string(p.row);
    if (!p.field.empty()) text += ", " + p.field;
    return text;
}

std::vector<Placeholder> placeholders_in_file(std::string_view file_name, pugi::xml_node root) {
    std::vector<Placeholder> out;
    if (file_name == par_gen_file::file_name) {
        add_pargen(par_gen_file::read(root), out);
    } else if (file_name == topic_file::file_name) {
        add_topics(topic_file::read(root), out);
    } else if (file_name == dali2_file::file_name) {
        // A file without its sections holds nothing the reading can place.
        if (const Result<dali2_file::Reading> reading = dali2_file::read(root))
            add_dali2(*reading, out);
    }
    return out;
}

bool document_may_hold_placeholder(const xml::Document& document) {
    // One search over the parsed bytes where they are all in one buffer; else every value.
    if (const std::string_view text = document.parsed_in_place(); !text.empty())
        return holds_opening(text);
    const pugi::xml_node root = document.root();
    for (pugi::xml_node node = root; node;) {
        if (node.type() == pugi::node_element) {
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
                if (may_hold(a.value())) return true;
        } else if (may_hold(node.value())) {
            return true;
        }
        // Depth first, without recursion, staying below root.
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != root && !node.next_sibling())
            node = node.parent();
        if (node == root) break;
        node = node.next_sibling();
    }
    return false;
}

Result<std::vector<Placeholder>> find_placeholders(const fs::path& dir) {
    std::vector<Placeholder> out;
    const auto pargen = par_gen_file::load(dir / par_gen_file::file_name);
    if (!pargen) return pargen.failure();
    if (*pargen) add_pargen(**pargen, out);
    const auto topics = topic_file::load(dir / topic_file::file_name);
    if (!topics) return topics.failure();
    if (*topics) add_topics(**topics, out);
    const auto dali2 = dali2_file::load(dir / dali2_file::file_name);
    if (!dali2) return dali2.failure();
    if (*dali2) add_dali2(**dali2, out);
    return out;
}

std::vector<std::string> placeholder_names(const std::vector<Placeholder>& found) {
    std::vector<std::string> names;
    std::set<std::string_view> seen;
    for (const Placeholder& p : found)
        if (seen.insert(p.name).second) names.push_back(p.name);
    return names;
}

Result<Values> values_from_pairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
    Values values;
    for (const auto& [name, value] : pairs) {
        if (!values.emplace(name, value).second) return Failure(985, {name});
    }
    return values;
}

std::string replace_placeholders(std::string_view xml_text, const Values& values) {
    std::string out;
    out.reserve(xml_text.size());
    const auto sections = cdata_sections(xml_text);
    auto section = sections.begin();
    std::size_t copied = 0;
    for (const PlaceholderSpan& span : placeholders_in(xml_text)) {
        const auto value = values.find(std::string(span.name));
        if (value == values.end()) continue;
        out.append(xml_text.substr(copied, span.offset - copied));
        copied = span.offset + span.length;
        while (section != sections.end() && section->second <= span.offset)
            ++section;
        if (section != sections.end() && section->first <= span.offset) {
            const std::size_t end = std::max(section->second, copied);
            append_in_cdata(out, value->second, xml_text.substr(copied, end - copied));
        } else {
            append_escaped(out, value->second);
        }
    }
    out.append(xml_text.substr(copied));
    return out;
}

Result<std::vector<FileText>> fill_template(const fs::path& template_dir, const Values& values) {
    const Result<std::vector<Placeholder>> found = find_placeholders(template_dir);
    if (!found) return Failure(987, {}, found.reason());
    const std::vector<std::string> names = placeholder_names(*found);
    for (const std::string& name : names)
        if (!values.count(name)) return Failure(983, {name});
    for (const auto& [name, value] : values) {
        if (std::find(names.begin(), names.end(), name) == names.end()) return Failure(984, {name});
        if (!is_valid_utf8(value) || xml::holds_forbidden_xml_char(value))
            return Failure(986, {name});
    }

    std::vector<FileText> files;
    for (const char* name : project_file_names) {
        const fs::path path = template_dir / name;
        Result<std::optional<std::string>> read = read_file_if_present(path);
        if (!read) return Failure(987, {}, read.reason());
        if (!*read) continue;
        std::optional<std::string>& bytes = *read;
        // A placeholder the text does not spell out (a file in UTF-16, "&#36;{X}") would stay
        // after the replacement: refused, rather than a project made that no compile takes.
        for (const Placeholder& p : *found) {
            if (p.file == name && bytes->find("${" + p.name + "}") == std::string::npos)
                return Failure(987, {},
                               place_text(p) + " holds ${" + p.name +
                                   "} in a form that cannot be filled in: write it out as typed "
                                   "and save the file as UTF-8");
        }
        FileText file{name, replace_placeholders(*bytes, values)};
        // The values are escaped, so the file stays well-formed; parsed once more all the same,
        // since a project that no reader takes is worse than none.
        if (file.text != *bytes) {
            if (const auto parsed = xml::Document::parse(file.text, name); !parsed)
                return Failure(987, {}, parsed.reason());
        }
        files.push_back(std::move(file));
    }
    return files;
}

} // namespace corvane::core::fleet
