// Tells the game where the key of each keyboard event sits, whatever the layout: the event's
// position name (KeyboardEvent.code, "KeyW" for the key an AZERTY keyboard labels Z) goes into
// window.kelvano_key_code before the game's own listeners run, and the game reads it back while it
// handles the event (Qt gives a browser build no scan codes).
//
// Load this script before the game's: listeners of the capture phase on window run first of all,
// in the order they were added.
(function () {
  "use strict";
  function record(event) {
    // Virtual keyboards may leave the position empty; the game then goes by the key's meaning.
    window.kelvano_key_code = typeof event.code === "string" ? event.code : "";
  }
  window.kelvano_key_code = "";
  window.addEventListener("keydown", record, true);
  window.addEventListener("keyup", record, true);
  // A key released while the page had no focus must not leave its position behind.
  window.addEventListener("blur", function () { window.kelvano_key_code = ""; }, true);
})();
