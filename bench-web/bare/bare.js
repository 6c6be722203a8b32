// The bare page: the same work done the plainest way. Each change writes
// the snippet box's whole value; a 10 ms timer writes the counter. With
// ?alone it runs nothing at all: what a key costs the browser by itself.
var text1 = document.getElementById('Text1');
var text2 = document.getElementById('Text2');
var text3 = document.getElementById('Text3');
var label1 = document.getElementById('Label1');
function count() {
  var v = text1.value, at = text1.selectionStart, n = at;
  for (var i = v.indexOf('\n'); i >= 0 && i < at; i = v.indexOf('\n', i + 1)) ++n;
  return n;
}
if (location.search !== '?alone') text1.addEventListener('input', function () {
  var name = text3.value;
  text2.value = 'new ' + name + '[' + count() + '];\nformat(' + name + ', sizeof(' + name +
                '), "' + text1.value + '");';
});
if (location.search !== '?alone') setInterval(function () {
  var caption = 'Characters: ' + count();
  if (label1.textContent !== caption) label1.textContent = caption;
}, 10);
text1.focus();
