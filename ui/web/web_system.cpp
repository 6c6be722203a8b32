#include "ui/web/web_system.h"

#include <cstdint>
#include <cstdio>

#include <emscripten/emscripten.h>

extern "C" {
// web_system.js
void web_to_string(int slot, const char16_t* text, std::size_t length, bool lone_surrogates);
void web_read_value(int control, bool multiline, lettrimo::Text* out);
// Where web_read_value puts the value: out resized to `units`, its buffer.
char16_t* web_text_buffer(lettrimo::Text* out, std::size_t units);
}

namespace lettrimo::web {

// Both conversions write through a pointer: with the JavaScript exceptions
// this build uses, each push_back that is not inlined is a round trip
// through JavaScript, a million of them for a 1 MiB message.
Text PageForm(TextView text) {
  Text out(text.size(), u'\0');
  char16_t* to = out.data();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r') {
      *to++ = u'\n';
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      *to++ = c;
    }
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return out;
}

Text HandlerForm(TextView page) {
  std::size_t breaks = 0;
  for (const char16_t c : page) breaks += c == u'\n';
  Text out(page.size() + breaks, u'\0');
  char16_t* to = out.data();
  for (const char16_t c : page) {
    if (c == u'\n') *to++ = u'\r';
    *to++ = c;
  }
  return out;
}

std::size_t PageOffset(TextView handler_form, std::size_t at) {
  std::size_t pairs = 0;
  for (std::size_t i = 1; i < at && i < handler_form.size(); ++i)
    pairs += handler_form[i] == u'\n' && handler_form[i - 1] == u'\r';
  return at - pairs;
}

bool HasLoneSurrogate(TextView text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0xD800 || c > 0xDFFF) continue;
    if (c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    return true;
  }
  return false;
}

void ToPageString(int slot, TextView text) {
  web_to_string(slot, text.data(), text.size(), HasLoneSurrogate(text));
}

void ReadValue(int control, bool multiline, Text& out) { web_read_value(control, multiline, &out); }

bool CssColour(ui::Colour colour, std::string& out) {
  if (ui::IsSystemColour(colour)) {
    // The system colours that CSS names by the same meaning.
    struct Entry {
      int index;
      const char* css;
    };
    static constexpr Entry kKeywords[] = {
        {5, "Field"},            // COLOR_WINDOW: a box's background
        {8, "FieldText"},        // COLOR_WINDOWTEXT
        {13, "Highlight"},       // COLOR_HIGHLIGHT
        {14, "HighlightText"},   // COLOR_HIGHLIGHTTEXT
        {15, "ButtonFace"},      // COLOR_BTNFACE
        {16, "ButtonBorder"},    // COLOR_BTNSHADOW
        {18, "ButtonText"},      // COLOR_BTNTEXT
        {23, "InfoText"},        // COLOR_INFOTEXT
        {24, "InfoBackground"},  // COLOR_INFOBK
    };
    for (const Entry& e : kKeywords) {
      if (e.index == ui::SystemColourIndex(colour)) {
        out = e.css;
        return true;
      }
    }
    return false;
  }
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "rgb(%u,%u,%u)", static_cast<unsigned>(colour & 0xFFu),
                static_cast<unsigned>((colour >> 8) & 0xFFu),
                static_cast<unsigned>((colour >> 16) & 0xFFu));
  out = buffer;
  return true;
}

std::string CssFontFamily(std::u16string_view face) {
  std::string out;
  if (!face.empty()) {
    out += '"';
    for (const char16_t c : face)
      if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\') out += static_cast<char>(c);
    out += "\",";
  }
  return out + "\"DejaVu Sans\",sans-serif";
}

}  // namespace lettrimo::web

extern "C" EMSCRIPTEN_KEEPALIVE char16_t* web_text_buffer(lettrimo::Text* out, std::size_t units) {
  out->resize(units);
  return out->data();
}
