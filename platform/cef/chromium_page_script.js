// Run in every document of a Chromium page before its own scripts: reports
// focus moves and title changes through the page's binding, and has
// drop-downs drawn by the page itself.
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
