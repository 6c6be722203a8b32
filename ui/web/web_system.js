// The page's side of ui/web/web_system.cpp: text between the program's
// UTF-16 and the page's strings.
mergeInto(LibraryManager.library, {
  $webText: {
    // Strings made for the next call that takes one, by slot.
    slots: [],
    // ignoreBOM: a U+FEFF at the start is text too.
    decoder: null,
    // The controls' elements by ControlId, set by the runtime.
    controls: [],
  },

  web_to_string__deps: ['$webText'],
  web_to_string: function (slot, ptr, length, lone) {
    var units = HEAPU16.subarray(ptr >> 1, (ptr >> 1) + length);
    var s;
    if (!lone && length > 64) {
      if (!webText.decoder) webText.decoder = new TextDecoder('utf-16le', {ignoreBOM: true});
      s = webText.decoder.decode(units);
    } else {
      // A lone surrogate stays as it is, unit for unit.
      s = '';
      for (var i = 0; i < length; i += 8192)
        s += String.fromCharCode.apply(null, units.subarray(i, Math.min(i + 8192, length)));
    }
    webText.slots[slot] = s;
  },

  web_read_value__deps: ['$webText'],
  web_read_value: function (control, multiline, out) {
    var s = webText.controls[control].value;
    var n = s.length;
    var breaks = 0;
    if (multiline) {
      for (var at = s.indexOf('\n'); at >= 0; at = s.indexOf('\n', at + 1)) ++breaks;
    }
    // The buffer may move the heap: the view is taken after it.
    var p = _web_text_buffer(out, n + breaks) >> 1;
    var heap = HEAPU16;
    if (breaks === 0) {
      for (var i = 0; i < n; ++i) heap[p + i] = s.charCodeAt(i);
      return;
    }
    var j = p;
    for (var k = 0; k < n; ++k) {
      var c = s.charCodeAt(k);
      if (c === 10) heap[j++] = 13;
      heap[j++] = c;
    }
  },
});
