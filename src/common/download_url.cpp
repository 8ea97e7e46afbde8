/*
 * Builds download addresses by copying a template and putting percent-encoded names in place of
 * its markers.
 */
#include "common/download_url.h"

#include "common/cp437.h"

namespace kelto {
namespace {

constexpr std::string_view kArea = "{area}";
constexpr std::string_view kName = "{name}";

}  // namespace

void AppendPercentEncoded(std::string* out, std::string_view cp437) {
  static const char hex[] = "0123456789ABCDEF";
  std::string utf8;
  AppendCp437AsUtf8(&utf8, cp437);
  // The unsigned type keeps c >> 4 within 0..15 as an index into hex. CP437 byte 0x81 (u with
  // diaeresis) becomes UTF-8 C3 BC and is written "%C3%BC".
  for (unsigned char c : utf8) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out->push_back(static_cast<char>(c));
    } else {
      out->push_back('%');
      out->push_back(hex[c >> 4]);
      out->push_back(hex[c & 15]);
    }
  }
}

bool UrlNamesFiles(std::string_view tmpl) { return tmpl.find(kName) != std::string_view::npos; }

std::string DownloadUrl(std::string_view tmpl, std::string_view area, std::string_view name) {
  std::string url;
  // One pass over the template: inserted names are not searched for markers, and a brace that
  // begins neither marker is copied as it is.
  for (size_t i = 0; i < tmpl.size();) {
    if (tmpl.substr(i).starts_with(kArea)) {
      AppendPercentEncoded(&url, area);
      i += kArea.size();
    } else if (tmpl.substr(i).starts_with(kName)) {
      AppendPercentEncoded(&url, name);
      i += kName.size();
    } else {
      url.push_back(tmpl[i++]);
    }
  }
  return url;
}

}  // namespace kelto
