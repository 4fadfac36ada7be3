// Run in every document of a Chromium page before its own scripts, in a
// world of its own: reports focus moves, title changes and what the page
// does with a drag over it through the binding, and has drop-downs drawn by
// the page itself.
(function () {
  if (window.__quorvaleHooked) return;
  window.__quorvaleHooked = true;
  // Drop-downs drawn by the page itself, so they show in its frames; a
  // page's own select styles still win (no specificity here).
  try {
    var sheet = new CSSStyleSheet();
    sheet.replaceSync(':where(select), :where(select)::picker(select) { appearance: base-select; }');
    document.adoptedStyleSheets = document.adoptedStyleSheets.concat([sheet]);
  } catch (x) {}
  var report = window.__quorvaleReport;
  function send(text) { try { report(text); } catch (x) {} }
  var plain = ['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range',
               'reset', 'submit'];
  function editable(e) {
    if (!e) return false;
    if (e.isContentEditable) return true;
    if (e.disabled || e.readOnly) return false;
    if (e.tagName === 'TEXTAREA') return true;
    if (e.tagName === 'INPUT') return plain.indexOf((e.type || 'text').toLowerCase()) < 0;
    return false;
  }
  var lastFocus = '';
  function focus() {
    var e = document.activeElement;
    var has = !!e && e !== document.body && e !== document.documentElement;
    var now = (has ? '1' : '0') + ',' + (has && editable(e) ? '1' : '0');
    if (now === lastFocus) return;
    lastFocus = now;
    send('focus:' + now);
  }
  document.addEventListener('focusin', focus, true);
  document.addEventListener('focusout', function () { setTimeout(focus, 0); }, true);
  // What a drag over the document may do, as the engine decides it at each
  // step once the page's listeners have run: a step fires dragenter when the
  // element under the drag changes and dragover otherwise. A cancelled event
  // takes the page's drop effect; otherwise text goes into an editable field
  // and files into a file field, and nothing else is accepted.
  var effects = {copy: 1, link: 2, move: 16};
  function offers(types, list) {
    for (var i = 0; i < list.length; ++i) if (types.indexOf(list[i]) >= 0) return true;
    return false;
  }
  function dragStep(e) {
    if (!e.isTrusted || !e.dataTransfer) return;
    var target = e.target, types = Array.prototype.slice.call(e.dataTransfer.types);
    setTimeout(function () {
      var op = 0;
      if (e.defaultPrevented) {
        op = effects[e.dataTransfer.dropEffect] || 0;
      } else if (target && target.tagName === 'INPUT' && target.type === 'file') {
        op = !target.disabled && offers(types, ['Files']) ? 1 : 0;
      } else if (editable(target)) {
        op = offers(types, ['text/plain', 'text/html', 'text/uri-list']) ? 1 : 0;
      }
      send('drag:' + op);
    }, 0);
  }
  window.addEventListener('dragenter', dragStep, true);
  window.addEventListener('dragover', dragStep, true);
  if (window !== window.top) return;
  var lastTitle = null;
  function title() {
    var t = document.title;
    if (t === lastTitle) return;
    lastTitle = t;
    send('title:' + t);
  }
  new MutationObserver(title).observe(document, {subtree: true, childList: true,
                                                 characterData: true});
  document.addEventListener('DOMContentLoaded', title);
})();
