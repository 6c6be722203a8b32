// After the first visit the page works with no server: the service worker
// (sw.js) keeps its files. A page with no secure context has no service
// worker and works online only.
if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register('sw.js').catch(function () {});
}
