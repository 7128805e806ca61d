// Drives the web build in headless Chromium over its DevTools protocol (through a pipe, so no
// WebSocket library is needed), against tools/web/serve.py on the loopback address. Used by the
// browser test and by figures.js.
'use strict';

const {spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const WIDTH = 1600;
const HEIGHT = 900;

function chromium_binary() {
    for (const name of [process.env.KELVANO_CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser']) {
        if (name && fs.existsSync(name)) return name;
    }
    throw new Error('no Chromium found (set KELVANO_CHROMIUM)');
}

// Starts tools/web/serve.py on a free loopback port; resolves to { url, stop }.
function serve(web_dir) {
    const script = path.join(__dirname, 'serve.py');
    const child =
        spawn('python3', [ script, web_dir, '--port', '0' ], {stdio : [ 'ignore', 'pipe', 'inherit' ]});
    return new Promise((resolve, reject) => {
        let text = '';
        child.on('exit', (code) => reject(new Error(`serve.py ended with ${code}`)));
        child.stdout.on('data', (chunk) => {
            text += chunk;
            const m = text.match(/serving (http:\/\/\S+)\/kelvano\.html/);
            if (m) resolve({url : m[1], stop : () => child.kill('SIGTERM')});
        });
    });
}

class browser {
    constructor(child, profile_dir) {
        this.child = child;
        this.profile_dir = profile_dir;
        this.next_id = 1;
        this.pending = new Map();
        this.listeners = [];
        this.console = [];
        let buffer = Buffer.alloc(0);
        child.stdio[4].on('data', (chunk) => {
            buffer = Buffer.concat([ buffer, chunk ]);
            let end;
            while ((end = buffer.indexOf(0)) >= 0) {
                const message = JSON.parse(buffer.subarray(0, end).toString('utf8'));
                buffer = buffer.subarray(end + 1);
                this.dispatch(message);
            }
        });
    }

    static async launch() {
        const profile_dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvano-chromium-'));
        const args = [
            '--headless=new',
            '--remote-debugging-pipe',
            `--user-data-dir=${profile_dir}`,
            `--window-size=${WIDTH},${HEIGHT}`,
            '--no-first-run',
            '--no-default-browser-check',
            '--use-angle=swiftshader',
            '--enable-unsafe-swiftshader',
            '--autoplay-policy=no-user-gesture-required',
            '--mute-audio',
            'about:blank',
        ];
        if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
        const child =
            spawn(chromium_binary(), args, {stdio : [ 'ignore', 'ignore', 'pipe', 'pipe', 'pipe' ]});
        child.stdio[2].on('data', () => {}); // Chromium's own chatter
        const b = new browser(child, profile_dir);
        const {targetInfos} = await b.send('Target.getTargets');
        const page = targetInfos.find((t) => t.type === 'page');
        const {sessionId} = await b.send('Target.attachToTarget', {targetId : page.targetId, flatten : true});
        b.session = sessionId;
        b.on('Runtime.consoleAPICalled',
             (p) => b.console.push(
                 p.args.map((a) => (a.value !== undefined ? a.value : a.description)).join(' ')));
        b.on('Runtime.exceptionThrown',
             (p) => b.console.push('exception: ' + JSON.stringify(p.exceptionDetails)));
        await b.page('Page.enable');
        await b.page('Runtime.enable');
        await b.page('Emulation.setDeviceMetricsOverride',
                     {width : WIDTH, height : HEIGHT, deviceScaleFactor : 1, mobile : false});
        return b;
    }

    dispatch(message) {
        if (message.id !== undefined) {
            const waiter = this.pending.get(message.id);
            this.pending.delete(message.id);
            if (!waiter) return;
            if (message.error)
                waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
            else
                waiter.resolve(message.result);
            return;
        }
        for (const l of this.listeners)
            if (l.method === message.method) l.callback(message.params || {});
    }

    on(method, callback) { this.listeners.push({method, callback}); }

    send(method, params = {}, session = undefined) {
        const id = this.next_id++;
        const message = {id, method, params};
        if (session) message.sessionId = session;
        this.child.stdio[3].write(JSON.stringify(message) + '\0');
        return new Promise((resolve, reject) => this.pending.set(id, {resolve, reject, method}));
    }

    page(method, params = {}) { return this.send(method, params, this.session); }

    // The value of an expression in the page (promises awaited).
    async eval(expression) {
        const r =
            await this.page('Runtime.evaluate', {expression, awaitPromise : true, returnByValue : true});
        if (r.exceptionDetails)
            throw new Error(`in page: ${expression}: ${JSON.stringify(r.exceptionDetails)}`);
        return r.result.value;
    }

    async until(expression, timeout_ms, what) {
        const started = Date.now();
        for (;;) {
            const value = await this.eval(expression);
            if (value) return value;
            if (Date.now() - started > timeout_ms)
                throw new Error(`timed out after ${timeout_ms} ms waiting for ${what || expression}\n` +
                                this.console.slice(-20).join('\n'));
            await sleep(100);
        }
    }

    // From the next page on, counts what the page hands to the browser's audio: every buffer
    // started, and those with sound in them (a peak above -40 dBFS), in window.kelvano_audio.
    async watch_audio() {
        await this.page('Page.addScriptToEvaluateOnNewDocument', {
            source : `(() => {
                const heard = window.kelvano_audio = {started: 0, loud: 0};
                const start = AudioBufferSourceNode.prototype.start;
                AudioBufferSourceNode.prototype.start = function(...args) {
                    heard.started++;
                    const buffer = this.buffer;
                    if (buffer) {
                        let peak = 0;
                        for (let c = 0; c < buffer.numberOfChannels; ++c)
                            for (const v of buffer.getChannelData(c)) peak = Math.max(peak, Math.abs(v));
                        if (peak > 0.01) heard.loud++;
                    }
                    return start.apply(this, args);
                };
            })();`,
        });
    }

    async audio_heard() { return this.eval('window.kelvano_audio ? window.kelvano_audio.loud : 0'); }

    async open(url) {
        const loaded = new Promise((resolve) => this.on('Page.loadEventFired', resolve));
        await this.page('Page.navigate', {url});
        await loaded;
    }

    async reload() {
        const loaded = new Promise((resolve) => this.on('Page.loadEventFired', resolve));
        await this.page('Page.reload', {ignoreCache : false});
        await loaded;
    }

    async wait_first_frame(timeout_ms = 60000) {
        return this.until('window.kelvano_first_frame_ms', timeout_ms, 'the first frame');
    }

    async click(x, y) {
        for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased'])
            await this.page(
                'Input.dispatchMouseEvent',
                {type, x, y, button : 'left', buttons : type === 'mousePressed' ? 1 : 0, clickCount : 1});
    }

    // A key by its DOM code and key value, as a physical keyboard sends it.
    async key(code, key, keyCode, text) {
        const base = {code, key, windowsVirtualKeyCode : keyCode, nativeVirtualKeyCode : keyCode};
        await this.page('Input.dispatchKeyEvent', {type : 'keyDown', ...base, ...(text ? {text} : {})});
        await this.page('Input.dispatchKeyEvent', {type : 'keyUp', ...base});
    }

    async type(text) { await this.page('Input.insertText', {text}); }

    // The page, or only the part clip ({x, y, width, height} in canvas pixels).
    async screenshot(file, clip = undefined) {
        const {data} = await this.page('Page.captureScreenshot',
                                       clip ? {format : 'png', clip : {...clip, scale : 1}} : {format : 'png'});
        fs.writeFileSync(file, Buffer.from(data, 'base64'));
    }

    // The RGB of one canvas pixel of a fresh screenshot, through the page's own decoder.
    async pixel(x, y) {
        const {data} = await this.page('Page.captureScreenshot',
                                       {format : 'png', clip : {x, y, width : 1, height : 1, scale : 1}});
        return this.eval(`(async () => {
            const blob = await (await fetch('data:image/png;base64,${data}')).blob();
            const bitmap = await createImageBitmap(blob);
            const c = new OffscreenCanvas(1, 1);
            const g = c.getContext('2d');
            g.drawImage(bitmap, 0, 0);
            return Array.from(g.getImageData(0, 0, 1, 1).data.slice(0, 3));
        })()`);
    }

    // A file of the save folder as the browser's storage holds it, or null.
    async stored_file(name) {
        return this.eval(`new Promise((resolve) => {
            const open = indexedDB.open('/home/web_user/.local/share/kelvano');
            open.onerror = () => resolve(null);
            open.onsuccess = () => {
                const db = open.result;
                if (!db.objectStoreNames.contains('FILE_DATA')) return resolve(null);
                const get = db.transaction('FILE_DATA').objectStore('FILE_DATA')
                    .get('/home/web_user/.local/share/kelvano/' + ${JSON.stringify(name)});
                get.onerror = () => resolve(null);
                get.onsuccess = () => {
                    const entry = get.result;
                    db.close();
                    resolve(entry && entry.contents ? new TextDecoder().decode(entry.contents) : null);
                };
            };
        })`);
    }

    async close() {
        const exited = new Promise((resolve) => this.child.once('exit', resolve));
        try {
            await Promise.race([ this.send('Browser.close'), sleep(3000) ]);
        } catch (e) {
            // already gone
        }
        if (this.child.exitCode === null) this.child.kill('SIGKILL');
        await Promise.race([ exited, sleep(5000) ]);
        // Its helper processes may still write for a moment (the synchronous remove does not retry
        // by itself), and a profile left behind in the temporary folder fails nothing.
        for (let attempt = 0;; ++attempt) {
            try {
                fs.rmSync(this.profile_dir, {recursive : true, force : true});
                return;
            } catch (e) {
                if (attempt >= 15) {
                    console.warn(`could not remove ${this.profile_dir}: ${e.message}`);
                    return;
                }
                await sleep(200);
            }
        }
    }
}

function sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }

// The market's first step, from the pack the web build in web_dir preloads (the resource tree it named).
function market_first_step(web_dir) {
    const {execFileSync} = require('child_process');
    const cache = fs.readFileSync(path.join(web_dir, 'CMakeCache.txt'), 'utf8');
    const res = cache.match(/^KELVANO_WEB_PACK:[A-Z]+=(.*)$/m)[1];
    const pack = path.join(res, 'bundled', 'en-tr.pck');
    const text = execFileSync('unzip', [ '-p', pack, 'modules/en-tr/course.json' ]).toString('utf8');
    return JSON.parse(text).lessons.market[0];
}

module.exports = {
    browser,
    market_first_step,
    serve,
    sleep,
    WIDTH,
    HEIGHT
};
