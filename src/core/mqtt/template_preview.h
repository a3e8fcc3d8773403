#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// What can be wrong in a payload template.
enum class TemplateProblem {
    odd_dollar,      // the template holds an odd number of "$": the topic window refuses it
    stray_dollar,    // a "$" that opens no keyword
    unknown_keyword, // a $NAME$ that is not in the legend
    json_invalid,    // the template looks like JSON but the payload does not parse
};

struct TemplateFinding {
    TemplateProblem problem;
    std::size_t offset = 0; // bytes into the template; odd_dollar: the unpaired "$"
    std::size_t length = 0; // bytes marked in the template
    int line = 1;           // of offset, from 1
    int column = 1;         // of offset, in characters from 1
    std::string text;       // the keyword, or the JSON parser's message
};

enum class TemplateJson { not_json, valid, invalid };

struct TemplatePreview {
    // The payload the converter publishes, with sample values: keywords of the legend replaced,
    // line breaks removed as the compiler removes them.
    std::string payload;
    TemplateJson json = TemplateJson::not_json;
    std::vector<TemplateFinding> findings; // in template order; the JSON finding last
};

// Previews a template (UTF-8, lines joined by LF or CR LF). A keyword is a name of letters,
// digits and "_" between two "$"; a "$" that opens no such name is stray. When the text starts
// with "{" or "[" after blanks, the payload is parsed as JSON and an error is placed at its
// line and column in the template.
TemplatePreview preview_template(std::string_view text);

// A template is stored with its lines joined by CR LF, whatever the editor uses.
std::string stored_template(const std::vector<std::string>& lines);
// The lines of a stored template: CR LF, a lone CR and a lone LF each end a line.
std::vector<std::string> template_lines(std::string_view stored);

} // namespace corvane::core
