// The page's side of ui/web/web_forms.cpp: the window's elements and their
// events, the timer, the clipboard and the run-time error report.
mergeInto(LibraryManager.library, {
  $webForm__deps: ['$webText'],
  $webForm: {
    root: null,       // the window: an element of the page
    size: null,       // its client area in twips
    rects: [],        // by ControlId: [left, top, width, height] in twips
    fonts: [],        // by ControlId: centipoints
    listeners: [],    // [target, type, function, capture] to take off again
    held: {},         // by mouse button: the ControlId it went down on
    counts: [],       // by ControlId: {value, at, breaks} of the last caret read
    interval: 0,      // the timer's, in ms; 0: stopped
    timer: 0,
    tabbing: false,   // a Tab key is moving the focus
    media: null,      // the query that tells of a new devicePixelRatio
    ratio: 0,         // the devicePixelRatio laid out for
    // Settles once the clipboard writes made so far have been answered
    // (made at start-up: a library's values are written out as source).
    clipboardWrites: null,

    listen: function (target, type, f, capture) {
      target.addEventListener(type, f, !!capture);
      webForm.listeners.push([target, type, f, !!capture]);
    },

    // Twips to CSS pixels, rounded to whole device pixels as the other
    // runtimes round to whole screen pixels: the page's zoom and the
    // screen's scale are both in devicePixelRatio.
    layout: function () {
      var ratio = window.devicePixelRatio || 1;
      webForm.ratio = ratio;
      var dpi = 96 * ratio;
      function px(twips) { return Math.round(twips * dpi / 1440) / ratio + 'px'; }
      var root = webForm.root;
      root.style.width = px(webForm.size[0]);
      root.style.height = px(webForm.size[1]);
      webText.controls.forEach(function (el, id) {
        var r = webForm.rects[id];
        if (!el || !r) return;
        el.style.left = px(r[0]);
        el.style.top = px(r[1]);
        el.style.width = px(r[2]);
        el.style.height = px(r[3]);
        // The character height, as a LOGFONT takes it.
        el.style.fontSize = Math.floor((webForm.fonts[id] * dpi + 3600) / 7200) / ratio + 'px';
      });
      if (webForm.media) webForm.media.removeEventListener('change', webForm.layout);
      webForm.media = window.matchMedia('(resolution: ' + ratio + 'dppx)');
      webForm.media.addEventListener('change', webForm.layout);
    },

    // Ctrl+Left and Ctrl+Right stop at the start of each word, as in the
    // other programs' boxes, whatever the browser's platform does (some
    // stop at a word's end).
    wordMove: function (el, e) {
      if (!e.ctrlKey || e.altKey || e.metaKey) return;
      if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
      e.preventDefault();
      var v = el.value, n = v.length;
      var forward = e.key === 'ArrowRight';
      var backward = el.selectionDirection === 'backward';
      var caret = backward ? el.selectionStart : el.selectionEnd;
      var anchor = backward ? el.selectionEnd : el.selectionStart;
      if (!e.shiftKey && el.selectionStart !== el.selectionEnd) caret = forward ? el.selectionEnd : el.selectionStart;
      function blank(c) { return c === ' ' || c === '\t'; }
      var at = caret;
      if (forward) {
        if (v[at] === '\n') ++at;
        else {
          while (at < n && !blank(v[at]) && v[at] !== '\n') ++at;
          while (at < n && blank(v[at])) ++at;
        }
      } else {
        if (at > 0 && v[at - 1] === '\n') --at;
        else {
          while (at > 0 && blank(v[at - 1])) --at;
          while (at > 0 && !blank(v[at - 1]) && v[at - 1] !== '\n') --at;
        }
      }
      if (!e.shiftKey) el.setSelectionRange(at, at);
      else if (at < anchor) el.setSelectionRange(at, anchor, 'backward');
      else el.setSelectionRange(anchor, at, 'forward');
    },

    // A label's own text colour (the credit line's grey) is taken as near
    // as it can stay while it reads at 4.5:1 on the face the visitor's
    // scheme gives the window (WCAG's minimum for text of its size): the
    // same grey on the other programs' lighter face reads at less.
    readable: function (el) {
      function rgb(css) {
        var m = /rgba?\((\d+), ?(\d+), ?(\d+)(?:, ?([\d.]+))?\)/.exec(css);
        return m && (m[4] === undefined || +m[4] > 0) ? [+m[1], +m[2], +m[3]] : null;
      }
      function luminance(c) {
        var l = c.map(function (v) {
          v /= 255;
          return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
        });
        return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
      }
      function ratio(a, b) {
        var x = luminance(a) + 0.05, y = luminance(b) + 0.05;
        return Math.max(x, y) / Math.min(x, y);
      }
      var wanted = el.lettrimoColour && rgb(el.lettrimoColour);
      if (!wanted) return;
      var back = null;
      for (var at = el; at && !back; at = at.parentElement) back = rgb(getComputedStyle(at).backgroundColor);
      if (!back) back = [255, 255, 255];
      var toward = luminance(back) > 0.18 ? 0 : 255;
      var c = wanted;
      for (var step = 0; step <= 20 && ratio(c, back) < 4.5; ++step) {
        c = wanted.map(function (v) { return Math.round(v + (toward - v) * step / 20); });
      }
      el.style.color = 'rgb(' + c.join(',') + ')';
    },

    shift: function (e) {
      return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0);
    },

    // The mouse button as the handlers number it: left 1, right 2, middle 4.
    button: function (e) {
      return e.button === 0 ? 1 : e.button === 1 ? 4 : e.button === 2 ? 2 : 0;
    },

    mouse: function (id, event, e) {
      var r = webText.controls[id].getBoundingClientRect();
      // CSS pixels are 1/96 inch: 15 twips each.
      _web_event(id, event, webForm.button(e), webForm.shift(e),
                 (e.clientX - r.left) * 15, (e.clientY - r.top) * 15);
    },

    tick: function () {
      if (!webForm.interval) return;
      // Not every change of the ratio comes with an event (an emulated
      // screen's does not): the timer looks too.
      if (webForm.ratio !== (window.devicePixelRatio || 1)) webForm.layout();
      _web_tick();
    },

    startTicks: function () {
      if (webForm.timer || !webForm.interval || document.visibilityState === 'hidden') return;
      webForm.timer = setInterval(webForm.tick, webForm.interval);
    },

    stopTicks: function () {
      if (webForm.timer) clearInterval(webForm.timer);
      webForm.timer = 0;
    },
  },

  web_create_form__deps: ['$webForm', '$webText'],
  web_create_form: function (width, height) {
    var root = document.createElement('div');
    root.id = 'Form1';
    root.className = 'form';
    webForm.root = root;
    webForm.size = [width, height];
    webForm.rects = [];
    webForm.fonts = [];
    webForm.held = {};
    webForm.counts = [];
    webForm.clipboardWrites = Promise.resolve();
    webText.controls = [];
    var described = document.createElement('div');
    described.hidden = true;
    described.className = 'descriptions';
    root.appendChild(described);
    document.title = webText.slots[0];
    // Tabbing into a multi-line box selects all of it, as a dialog does on
    // the other systems (a single-line input does so by itself). Tab goes
    // round the window's controls as in a dialog; F6 or Ctrl+L still
    // reach the browser.
    webForm.listen(document, 'keydown', function (e) {
      if (e.key !== 'Tab' || e.ctrlKey || e.altKey || e.metaKey) return;
      webForm.tabbing = true;
      setTimeout(function () { webForm.tabbing = false; }, 0);
      var stops = Array.prototype.filter.call(
          webForm.root.querySelectorAll('textarea, input, button'), function (el) {
            return !el.disabled;
          });
      if (!stops.length) return;
      var first = stops[0], last = stops[stops.length - 1];
      var wrap = e.shiftKey ? document.activeElement === first || !webForm.root.contains(document.activeElement)
                            : document.activeElement === last;
      if (wrap) {
        e.preventDefault();
        (e.shiftKey ? last : first).focus();
        if (!e.shiftKey && first.localName === 'textarea') first.select();
      }
    }, true);
    // The button a mouse button went down on hears it come up, wherever.
    webForm.listen(window, 'mouseup', function (e) {
      var id = webForm.held[e.button];
      if (id === undefined) return;
      delete webForm.held[e.button];
      webForm.mouse(id, 2, e);
    }, true);
    // A page's timer is coarse and stops in a background tab: the counter
    // follows each move of the caret as well.
    webForm.listen(document, 'selectionchange', webForm.tick);
    // A new zoom resizes the viewport; the media query above tells of a
    // screen of another scale.
    webForm.listen(window, 'resize', function () {
      if (webForm.ratio !== (window.devicePixelRatio || 1)) webForm.layout();
    });
    webForm.listen(document, 'visibilitychange', function () {
      if (document.visibilityState === 'hidden') {
        webForm.stopTicks();
      } else if (webForm.interval) {
        _web_tick();
        webForm.startTicks();
      }
    });
    return true;
  },

  web_create_control__deps: ['$webForm', '$webText'],
  web_create_control: function (id, kind, multiline, scrolls, heading) {
    var el;
    if (kind === 0) {
      if (multiline) {
        el = document.createElement('textarea');
        el.wrap = scrolls ? 'off' : 'soft';
        el.className = scrolls ? 'box scrolled' : 'box';
        webForm.listen(el, 'keydown', function (e) {
          // Ctrl+Enter makes a line break, as Enter and Shift+Enter do.
          if (e.key === 'Enter' && e.ctrlKey && !e.altKey && !e.metaKey) {
            e.preventDefault();
            if (!el.readOnly) document.execCommand('insertText', false, '\n');
          }
        });
        webForm.listen(el, 'focus', function () {
          if (webForm.tabbing) el.select();
        });
      } else {
        el = document.createElement('input');
        el.type = 'text';
        el.className = 'box';
      }
      webForm.listen(el, 'keydown', function (e) { webForm.wordMove(el, e); });
      el.spellcheck = false;
      el.autocomplete = 'off';
      el.setAttribute('autocapitalize', 'off');
      // One edit of the user's, one event; the page's own writes raise none.
      webForm.listen(el, 'input', function () { _web_edited(id); });
    } else if (kind === 1) {
      el = document.createElement(heading ? 'h1' : 'div');
      el.className = 'label';
    } else if (kind === 2) {
      el = document.createElement('button');
      el.type = 'button';
      el.className = 'button';
      webForm.listen(el, 'mousedown', function (e) {
        var b = webForm.button(e);
        if (!b) return;
        // Only the left button focuses a button, and the middle one starts
        // no scrolling.
        if (b !== 1) e.preventDefault();
        webForm.held[e.button] = id;
        webForm.mouse(id, 1, e);
      });
      webForm.listen(el, 'click', function () { _web_event(id, 0, 0, 0, 0, 0); });
      // No menu on a button, from the mouse or the keyboard.
      webForm.listen(el, 'contextmenu', function (e) { e.preventDefault(); });
    } else {
      return false;
    }
    el.id = webText.slots[0];
    webText.controls[id] = el;
    return true;
  },

  web_set_content__deps: ['$webText'],
  web_set_content: function (id) {
    var el = webText.controls[id];
    if (el.localName === 'textarea' || el.localName === 'input') el.value = webText.slots[0];
    // A caption goes into the label's one text node: no node made each time.
    else if (el.firstChild && el.firstChild === el.lastChild && el.firstChild.nodeType === 3)
      el.firstChild.data = webText.slots[0];
    else el.textContent = webText.slots[0];
    webText.slots[0] = undefined;
  },

  web_set_accessible__deps: ['$webForm', '$webText'],
  web_set_accessible: function (id) {
    var el = webText.controls[id];
    if (webText.slots[1]) el.setAttribute('aria-label', webText.slots[1]);
    if (webText.slots[2]) {
      var d = document.createElement('span');
      d.id = el.id + '-description';
      d.textContent = webText.slots[2];
      webForm.root.querySelector('.descriptions').appendChild(d);
      el.setAttribute('aria-describedby', d.id);
    }
  },

  web_place__deps: ['$webForm'],
  web_place: function (id, left, top, width, height) {
    webForm.rects[id] = [left, top, width, height];
  },

  web_set_font__deps: ['$webForm', '$webText'],
  web_set_font: function (id, centipoints, weight, italic, underline, strikeout) {
    var s = webText.controls[id].style;
    s.fontFamily = webText.slots[0];
    s.fontWeight = String(weight);
    s.fontStyle = italic ? 'italic' : 'normal';
    s.textDecoration = (underline ? 'underline ' : '') + (strikeout ? 'line-through' : '') || 'none';
    webForm.fonts[id] = centipoints;
  },

  web_set_centred__deps: ['$webText'],
  web_set_centred: function (id) {
    webText.controls[id].style.textAlign = 'center';
  },

  web_set_colours__deps: ['$webText'],
  web_set_colours: function (id, textOnly) {
    var s = webText.controls[id].style;
    if (!textOnly) s.backgroundColor = webText.slots[0];
    if (webText.slots[1]) s.color = webText.slots[1];
    if (textOnly) webText.controls[id].lettrimoColour = webText.slots[1];
  },

  web_set_locked__deps: ['$webText'],
  web_set_locked: function (id, locked) {
    webText.controls[id].readOnly = !!locked;
  },

  web_append__deps: ['$webForm', '$webText'],
  web_append: function (id) {
    var el = webText.controls[id];
    if (el) webForm.root.appendChild(el);
  },

  web_show_form__deps: ['$webForm', '$webText'],
  web_show_form: function (first) {
    var root = webForm.root;
    (document.getElementById('lettrimo') || document.body).appendChild(root);
    webForm.layout();
    webText.controls.forEach(function (el) { if (el) webForm.readable(el); });
    webText.controls[first].focus();
  },

  web_start_timer__deps: ['$webForm'],
  web_start_timer: function (ms) {
    webForm.interval = ms;
    webForm.startTicks();
    return true;
  },

  web_stop_timer__deps: ['$webForm'],
  web_stop_timer: function () {
    webForm.interval = 0;
    webForm.stopTicks();
  },

  web_remove_form__deps: ['$webForm', '$webText'],
  web_remove_form: function () {
    webForm.listeners.forEach(function (l) { l[0].removeEventListener(l[1], l[2], l[3]); });
    webForm.listeners = [];
    if (webForm.media) webForm.media.removeEventListener('change', webForm.layout);
    webForm.media = null;
    if (webForm.root) webForm.root.remove();
    webForm.root = null;
    var report = document.getElementById('RuntimeError');
    if (report) report.remove();
    webText.controls = [];
  },

  // SelStart as the handlers count it: a line break (one LF in the value)
  // counts two. What was counted last is kept: the timer asks a hundred
  // times a second, mostly of the same text.
  web_sel_start__deps: ['$webForm', '$webText'],
  web_sel_start: function (id, multiline) {
    var el = webText.controls[id];
    var at = el.selectionStart;
    if (!multiline) return at;
    var value = el.value;
    var kept = webForm.counts[id];
    var from = 0, breaks = 0;
    if (kept && kept.value === value) {
      if (kept.at === at) return at + kept.breaks;
      if (kept.at < at) { from = kept.at; breaks = kept.breaks; }
    }
    for (var i = value.indexOf('\n', from); i >= 0 && i < at; i = value.indexOf('\n', i + 1)) ++breaks;
    webForm.counts[id] = {value: value, at: at, breaks: breaks};
    return at + breaks;
  },

  web_clipboard_usable: function () {
    return !!(window.isSecureContext && navigator.clipboard && navigator.clipboard.writeText);
  },

  web_clipboard_write__deps: ['$webText', 'malloc', 'free'],
  web_clipboard_write: function (op) {
    var text = webText.slots[0];
    webText.slots[0] = undefined;
    var write = navigator.clipboard.writeText(text).catch(function (e) {
      var why = 'the browser refused to write the clipboard: ' +
                (e && e.name ? e.name + ': ' + e.message : String(e));
      var n = lengthBytesUTF8(why) + 1;
      var p = _malloc(n);
      stringToUTF8(why, p, n);
      _web_clipboard_refused(op, p);
      _free(p);
    });
    webForm.clipboardWrites = Promise.all([webForm.clipboardWrites, write]);
  },

  // The report in a modal dialog: the window below it takes no input
  // again. OK ends the page's program as it ends the others: the window
  // goes, and a line says how to start again.
  web_report__deps: ['$webForm'],
  web_report: function (utf8, shown) {
    var message = UTF8ToString(utf8);
    webForm.held = {};
    var root = webForm.root;
    if (root) root.inert = true;
    var dialog = document.createElement('dialog');
    dialog.id = 'RuntimeError';
    dialog.setAttribute('role', 'alertdialog');
    dialog.setAttribute('aria-labelledby', 'RuntimeError-title');
    dialog.setAttribute('aria-describedby', 'RuntimeError-message');
    var title = document.createElement('h2');
    title.id = 'RuntimeError-title';
    title.textContent = 'Lettrimo';
    var text = document.createElement('p');
    text.id = 'RuntimeError-message';
    text.textContent = message;
    var ok = document.createElement('button');
    ok.type = 'button';
    ok.id = 'RuntimeError-ok';
    ok.textContent = 'OK';
    ok.addEventListener('click', function () {
      dialog.close();
      dialog.remove();
      if (root) root.hidden = true;
      var ended = document.createElement('p');
      ended.id = 'Ended';
      ended.textContent = 'Lettrimo has ended. Reload the page to start it again.';
      (document.getElementById('lettrimo') || document.body).appendChild(ended);
    });
    dialog.append(title, text, ok);
    dialog.addEventListener('cancel', function (e) { e.preventDefault(); });
    document.body.appendChild(dialog);
    dialog.showModal();
    ok.focus();
  },
});
