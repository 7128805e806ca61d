// Our Android key-position class as the game's native side uses it: keys recorded by the activity
// one after the other are told apart by the character each typed.
import org.kelvano.game.KeyPosition;

public final class KeyPositionCheck {
    private static int failures = 0;

    private static void expect(String what, int actual, int expected) {
        if (actual != expected) {
            System.err.println(what + ": " + actual + ", expected " + expected);
            ++failures;
        }
    }

    public static void main(String[] args) {
        expect("before any key", KeyPosition.lastScanCode(), 0);
        // AZERTY: the key labelled Z sits where W is (scan code 17), Q where A is (30). Both are
        // pressed before the game handles the first.
        KeyPosition.record(17, 'z');
        KeyPosition.record(30, 'q');
        expect("z", KeyPosition.scanCodeFor('z'), 17);
        expect("Z with shift", KeyPosition.scanCodeFor('Z'), 17);
        expect("q", KeyPosition.scanCodeFor('q'), 30);
        expect("last", KeyPosition.lastScanCode(), 30);
        expect("a character never typed", KeyPosition.scanCodeFor('x'), 30);
        // The 1 position of an AZERTY number row types "&"; a dead key gives a negative character.
        KeyPosition.record(2, '&');
        KeyPosition.record(26, 0x80000000 | '^');
        expect("&", KeyPosition.scanCodeFor('&'), 2);
        expect("after a dead key", KeyPosition.lastScanCode(), 26);
        // A virtual keyboard gives no scan code: the game then goes by meaning.
        KeyPosition.record(-1, 'z');
        expect("virtual keyboard", KeyPosition.scanCodeFor('z'), 0);
        System.exit(failures == 0 ? 0 : 1);
    }
}
