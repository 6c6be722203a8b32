// Browser helpers that are not the runtime: the handlers' UTF-16 text to and
// from the page's strings (a textarea keeps each line break as one LF),
// colours and fonts as CSS.
#pragma once

#include <cstddef>
#include <string>

#include "snippet/snippet.h"
#include "ui/window_description.h"

namespace lettrimo::web {

// What a textarea holds once `text` is written into it: each line break
// (CR LF, a lone CR, a lone LF) as one LF, as the textarea's value setter
// makes it.
Text PageForm(TextView text);
// What the handlers see of a textarea that holds `page`: each LF as CR LF.
Text HandlerForm(TextView page);
// The offset in the page's form of an offset in the handlers' form of the
// same text: each CR LF before it counts one. `at` never falls inside a
// CR LF.
std::size_t PageOffset(TextView handler_form, std::size_t at);

// Whether a surrogate stands alone somewhere in text: a TextDecoder would
// turn it into U+FFFD, so such text takes the slower way into a string.
bool HasLoneSurrogate(TextView text);

// Into the page and out of it, through the JavaScript side (web_system.js).
// The text goes into a string the page keeps in slot `slot`, for the next
// call that takes one.
void ToPageString(int slot, TextView text);
// A textarea's value into out in the handlers' form (LF as CR LF); an
// input's value as it is.
void ReadValue(int control, bool multiline, Text& out);

// CSS for a colour of the description: "rgb(...)" for a fixed one, the CSS
// system colour of the same meaning for a system one; false for a system
// colour CSS has no keyword for.
bool CssColour(ui::Colour colour, std::string& out);
// The font family list for a face: the face where the visitor has it, then
// the Linux program's fallbacks (DejaVu Sans, the system's sans serif).
std::string CssFontFamily(std::u16string_view face);

}  // namespace lettrimo::web
