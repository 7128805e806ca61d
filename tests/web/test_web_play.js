// The web build played in headless Chromium: the age gate, the picker, walking into the market and one
// right answer with its lines heard through the browser's audio, a screenshot, the progress still
// there after a reload (the save folder lives in the browser's storage), and "×" leaving for
// "/kelvano/".
//   node tests/web/test_web_play.js BUILD_WEB_DIR OUT_DIR
'use strict';

const fs = require('fs');
const path = require('path');
const {browser, market_first_step, serve, sleep} = require('../../tools/web/browser.js');

const web_dir = path.resolve(process.argv[2] || 'build-web');
const out_dir = path.resolve(process.argv[3] || path.join(web_dir, 'browser-test'));
fs.mkdirSync(out_dir, {recursive : true});

const EXIT_BUTTON = [ 1548, 44 ];

const KEYS = {
    Return : [ 'Enter', 'Enter', 13, '\r' ],
};

async function press(b, name, times = 1) {
    for (let i = 0; i < times; ++i) {
        await b.key(...KEYS[name]);
        await sleep(40);
    }
}

function saved_profile(text) {
    if (!text) return null;
    try {
        return JSON.parse(text);
    } catch (e) {
        return null;
    }
}

function rewarded(profile) {
    const progress = profile && profile.course_progress && profile.course_progress['en-tr'];
    return (progress && progress.rewarded) || [];
}

// Day 1, January, 1996 in the gate's pickers (each opens a grid of choices), save; then the
// picker's first traveller. Canvas coordinates: the page is 1600 by 900, like the game's canvas.
async function pass_age_gate_and_picker(b) {
    for (const [x, y] of [[ 602, 434 ], [ 544, 500 ], [ 798, 434 ], [ 787, 500 ], [ 994, 434 ], [ 603, 162 ],
                          [ 799, 537 ]]) {
        await b.click(x, y);
        await sleep(300);
    }
    await sleep(1500);
    await b.screenshot(path.join(out_dir, 'picker.png'));
    await press(b, 'Return');
    await sleep(2000);
}

async function main() {
    const step = market_first_step(web_dir);
    const server = await serve(web_dir);
    const b = await browser.launch();
    let failed = null;
    try {
        await b.watch_audio();
        await b.open(`${server.url}/kelvano.html`);
        const first_frame = await b.wait_first_frame(120000);
        // The pictures come after the first screen, in a file of their own.
        const pictures = await b.until('window.kelvano_pictures_ms', 60000, 'the pictures');
        console.log(`first frame ${Math.round(first_frame)} ms, pictures in ${Math.round(pictures)} ms after load`);
        await sleep(1000);
        await b.screenshot(path.join(out_dir, 'age_gate.png'));

        await pass_age_gate_and_picker(b);
        // The picker's choice is saved at once: the gate and the picker are behind us.
        const chosen = await b.stored_file('Kayitlar-en-tr/profile.json');
        if (!saved_profile(chosen)) throw new Error('no profile in the browser storage after the picker');
        await b.screenshot(path.join(out_dir, 'town.png'));

        await b.click(350, 470); // the market's door
        await sleep(9000);
        await b.screenshot(path.join(out_dir, 'conversation.png'));
        // The line's buttons close up: "🐢" (slow replay) is drawn from our picture font, as the page
        // has no emoji font.
        await b.screenshot(path.join(out_dir, 'listen_buttons.png'), {x : 1050, y : 300, width : 320, height : 60});
        const first_lines = await b.audio_heard();
        if (first_lines === 0) throw new Error('the market\'s first line was not heard');
        // The reply buttons, one under the other.
        await b.click(355, 500 + 62 * step.correct);
        let profile = null;
        for (let i = 0; i < 50 && !rewarded(profile).includes('market:0'); ++i) {
            await sleep(200);
            profile = saved_profile(await b.stored_file('Kayitlar-en-tr/profile.json'));
        }
        await b.screenshot(path.join(out_dir, 'answered.png'));
        if (!rewarded(profile).includes('market:0'))
            throw new Error(`the right answer was not saved: ${JSON.stringify(profile)}`);
        // Each line has a fresh output: the ones after the first are heard as well.
        await sleep(3000);
        if ((await b.audio_heard()) <= first_lines) throw new Error('no line was heard after the first one');

        // A reload starts the game again from the browser's storage; the age gate is asked again
        // (the birth date is never saved), and the picker's save must keep what was earned.
        await b.reload();
        await b.wait_first_frame(120000);
        await sleep(1000);
        await pass_age_gate_and_picker(b);
        await sleep(1000);
        const after = saved_profile(await b.stored_file('Kayitlar-en-tr/profile.json'));
        await b.screenshot(path.join(out_dir, 'after_reload.png'));
        if (!rewarded(after).includes('market:0'))
            throw new Error(`progress lost over the reload: ${JSON.stringify(after)}`);

        // "×", the last button of the menu at the top right, leaves for the site's "/kelvano/".
        const left = new Promise((resolve) => b.on('Page.frameNavigated', (p) => {
            if (!p.frame.parentId) resolve(p.frame.url);
        }));
        await b.click(EXIT_BUTTON[0], EXIT_BUTTON[1]);
        const url = await Promise.race([ left, sleep(10000).then(() => null) ]);
        if (url !== `${server.url}/kelvano/`) throw new Error(`"×" led to ${url}, not to /kelvano/`);
        console.log(`PASS: age gate, picker, market, right answer, lines heard, progress kept over a reload, ` +
                    `"×" to /kelvano/ (${out_dir})`);
    } catch (e) {
        failed = e;
    } finally {
        fs.writeFileSync(path.join(out_dir, 'console.log'), b.console.join('\n') + '\n');
        await b.close();
        server.stop();
    }
    if (failed) {
        console.error(`FAIL: ${failed.message}`);
        console.error(b.console.slice(-30).join('\n'));
        process.exit(1);
    }
}

main().catch((e) => {
    console.error(e);
    process.exit(1);
});
