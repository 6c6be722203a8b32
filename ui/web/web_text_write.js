// The page's side of ui/web/web_text_write.cpp.
mergeInto(LibraryManager.library, {
  web_set_value__deps: ['$webText'],
  web_set_value: function (control) {
    webText.controls[control].value = webText.slots[0];
    webText.slots[0] = undefined;
  },
  web_set_range__deps: ['$webText'],
  web_set_range: function (control, start, end) {
    webText.controls[control].setRangeText(webText.slots[0], start, end, 'preserve');
    webText.slots[0] = undefined;
  },
  web_caret_to_end__deps: ['$webText'],
  // length: the value's, known to the caller; reading it back would build
  // the whole value again.
  web_caret_to_end: function (control, length) {
    webText.controls[control].setSelectionRange(length, length);
  },
});
