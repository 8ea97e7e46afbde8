// Where a file can be fetched: the `downloadurl` template, whose "{area}"
// stands for the file area's name and "{name}", when it has one, for the
// file's name.
#pragma once

#include <string>
#include <string_view>

namespace kelto {

// Whether the template names each file ("{name}"), or only its area.
bool UrlNamesFiles(std::string_view tmpl);

// The template with "{area}" and "{name}" replaced by the names (CP437),
// each percent-encoded: every byte of its UTF-8 form outside the
// unreserved characters A-Z a-z 0-9 - . _ ~. Without `name` (an area's
// URL), "{name}" is left out.
std::string DownloadUrl(std::string_view tmpl, std::string_view area, std::string_view name = {});

// Appends a CP437 name percent-encoded as above: a URL's path segment or
// fragment.
void AppendPercentEncoded(std::string* out, std::string_view cp437);

}  // namespace kelto
