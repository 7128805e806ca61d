// Where the key of a key event sits on the keyboard, for the game's native side: Qt hands the game
// Android's key meaning only, so an AZERTY learner's Z would not walk forward. The activity records
// each event's scan code (the Linux input code of the key's position: 17 for the key where W sits
// on a QWERTY keyboard) before Qt takes the event. Qt delivers the event to the game's thread a
// little later, when the next key may have been recorded already, so the game asks by the
// character its event typed and falls back to the last event for keys that type nothing.
package org.kelvano.game;

import java.util.concurrent.ConcurrentHashMap;

public final class KeyPosition {
    private static volatile int lastScanCode = 0;
    private static final ConcurrentHashMap<Integer, Integer> byCharacter = new ConcurrentHashMap<>();

    private KeyPosition() {}

    // Called by the activity for every key event, on the UI thread; character is the event's
    // Unicode character (KeyEvent.getUnicodeChar()), 0 when it types none, negative for a dead key.
    public static void record(int scanCode, int character) {
        final int scan = Math.max(scanCode, 0);
        lastScanCode = scan;
        if (character > 0) byCharacter.put(Character.toLowerCase(character), scan);
    }

    // The scan code of the last key event; 0 when the keyboard gave none (a virtual keyboard), and
    // the game then goes by the key's meaning.
    public static int lastScanCode() {
        return lastScanCode;
    }

    // The scan code of the last event that typed this character (either case), else that of the
    // last event.
    public static int scanCodeFor(int character) {
        final Integer scan = byCharacter.get(Character.toLowerCase(character));
        return scan == null ? lastScanCode : scan;
    }
}
