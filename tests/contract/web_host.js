// The page side of web_host.cpp.
mergeInto(LibraryManager.library, {
  // The box as the user acts on it: focused, then the editing command that
  // a key runs, one a character (Enter for CR LF); a read-only box takes
  // none.
  host_type__deps: ['$webText'],
  host_type: function (id, text, length) {
    var box = webText.controls[id];
    box.focus();
    for (var i = 0; i < length; ++i) {
      var c = HEAPU16[(text >> 1) + i];
      if (c === 13 && i + 1 < length && HEAPU16[(text >> 1) + i + 1] === 10) {
        document.execCommand('insertLineBreak');
        ++i;
      } else {
        document.execCommand('insertText', false, String.fromCharCode(c));
      }
    }
  },

  host_select__deps: ['$webText'],
  host_select: function (id, where) {
    var box = webText.controls[id];
    box.focus();
    var n = box.value.length;
    if (where === 2) box.setSelectionRange(0, n);
    else box.setSelectionRange(where ? n : 0, where ? n : 0);
  },

  // Each change of the label's text is one draw of its caption.
  $hostCaption: {draws: 0, watch: null},
  host_watch_caption__deps: ['$webText', '$hostCaption'],
  host_watch_caption: function (id) {
    hostCaption.draws = 0;
    hostCaption.watch = new MutationObserver(function (records) {
      hostCaption.draws += records.length;
    });
    hostCaption.watch.observe(webText.controls[id],
                              {childList: true, characterData: true, subtree: true});
  },
  host_caption_draws__deps: ['$hostCaption'],
  host_caption_draws: function () {
    hostCaption.draws += hostCaption.watch.takeRecords().length;
    return hostCaption.draws;
  },
  host_unwatch_caption__deps: ['$hostCaption'],
  host_unwatch_caption: function () {
    if (hostCaption.watch) hostCaption.watch.disconnect();
    hostCaption.watch = null;
  },

  // The clipboard as another page sees it, once the runtime's writes are in.
  host_clipboard_text__deps: ['$Asyncify', '$webForm', 'web_text_buffer'],
  host_clipboard_text: function (out) {
    return Asyncify.handleAsync(function () {
      return webForm.clipboardWrites.then(function () {
        return navigator.clipboard.readText();
      }).then(function (s) {
        var p = _web_text_buffer(out, s.length) >> 1;
        for (var i = 0; i < s.length; ++i) HEAPU16[p + i] = s.charCodeAt(i);
      });
    });
  },
  host_put_other__deps: ['$Asyncify', '$webForm'],
  host_put_other: function () {
    return Asyncify.handleAsync(function () {
      return webForm.clipboardWrites.then(function () {
        var html = new Blob(['<b>data</b>'], {type: 'text/html'});
        return navigator.clipboard.write([new ClipboardItem({'text/html': html})]);
      });
    });
  },
  host_has_other__deps: ['$Asyncify', '$webForm'],
  host_has_other: function () {
    return Asyncify.handleAsync(function () {
      return webForm.clipboardWrites.then(function () {
        return navigator.clipboard.read();
      }).then(function (items) {
        return items.some(function (item) { return item.types.indexOf('text/html') >= 0; }) ? 1 : 0;
      });
    });
  },

  host_done: function (code) { window.contractExit = code; },
});
