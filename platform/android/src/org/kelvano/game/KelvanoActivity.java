// The game's activity: Qt's own, with each key event's position recorded before Qt takes it.
package org.kelvano.game;

import android.view.KeyEvent;
import org.qtproject.qt.android.bindings.QtActivity;

public class KelvanoActivity extends QtActivity {
    @Override
    public boolean dispatchKeyEvent(KeyEvent event) {
        KeyPosition.record(event.getScanCode(), event.getUnicodeChar());
        return super.dispatchKeyEvent(event);
    }
}
