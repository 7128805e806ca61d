// Figures of the web build, printed: the download (each file as served, plain, gzip and brotli), the
// time from the start of the page's load to the game's first frame and to the pictures that follow
// it (fresh browser profile, several loads), and the memory at start and after one conversation in
// the market.
//   node tools/web/figures.js [BUILD_WEB_DIR] [LOADS]
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const {browser, serve, sleep} = require('./browser.js');

const web_dir = path.resolve(process.argv[2] || 'build-web');
const loads = Number(process.argv[3] || 3);
const SERVED = [ 'kelvano.html', 'kelvano_loader.js', 'kelvano.js', 'kelvano.wasm', 'kelvano.data', 'kelvano-pictures.data' ];

function mb(bytes) { return (bytes / 1e6).toFixed(1) + ' MB'; }

// The stored forms of tools/web/precompress.js where they are there, else made here the same way.
function packed_size(file, data, suffix, make) {
    const stored = file + suffix;
    if (fs.existsSync(stored) && fs.statSync(stored).mtimeMs >= fs.statSync(file).mtimeMs)
        return fs.statSync(stored).size;
    return make(data).length;
}

function download_sizes() {
    let plain = 0;
    let gzip = 0;
    let brotli = 0;
    for (const name of SERVED) {
        const file = path.join(web_dir, name);
        const data = fs.readFileSync(file);
        const gz = packed_size(file, data, '.gz', (d) => zlib.gzipSync(d, {level : 9}));
        const br = packed_size(file, data, '.br', (d) => zlib.brotliCompressSync(d));
        plain += data.length;
        gzip += gz;
        brotli += br;
        console.log(`  ${name.padEnd(14)} ${mb(data.length).padStart(9)}   gzip ${mb(gz).padStart(9)}   brotli ${
            mb(br).padStart(9)}`);
    }
    console.log(`download: ${mb(plain)} (gzip ${mb(gzip)}, brotli ${mb(brotli)})`);
}

async function memory(b) {
    const wasm = await b.eval(
        'window.kelvano_module && kelvano_module.HEAP8 ? kelvano_module.HEAP8.length : 0');
    const {metrics} = await b.page('Performance.getMetrics');
    const js = (metrics.find((m) => m.name === 'JSHeapUsedSize') || {}).value || 0;
    return {wasm, js};
}

async function main() {
    download_sizes();
    const server = await serve(web_dir);
    try {
        const frames = [];
        const pictures = [];
        const marks = [];
        let b = null;
        for (let i = 0; i < loads; ++i) {
            b = await browser.launch(); // a fresh profile: nothing cached, nothing stored
            await b.page('Performance.enable');
            await b.open(`${server.url}/kelvano.html`);
            frames.push(await b.wait_first_frame(120000));
            marks.push(await b.eval('window.kelvano_marks'));
            // The pictures follow the first screen in a file of their own.
            pictures.push(await b.until('window.kelvano_pictures_ms', 120000, 'the pictures'));
            if (i + 1 < loads) await b.close();
        }
        const line = (values) => {
            const sorted = [...values].sort((x, y) => x - y);
            return `${values.map((f) => Math.round(f) + ' ms').join(', ')} (median ${
                Math.round(sorted[Math.floor(sorted.length / 2)])} ms, local server)`;
        };
        console.log(`first frame after load: ${line(frames)}`);
        console.log(`  of which every start file in: ${line(marks.map((m) => m.files_in))}`);
        console.log(`  of which main() begun: ${line(marks.map((m) => m.main_started))}`);
        console.log(`pictures in after load: ${line(pictures)}`);
        const start = await memory(b);
        console.log(`memory at start: wasm ${mb(start.wasm)}, JS heap ${mb(start.js)}`);

        // One conversation: through the gate and the picker, into the market, its three steps.
        await sleep(1000);
        const key = (code, k, kc, text) => b.key(code, k, kc, text);
        // The gate's pickers (day 1, January, 1996), save, the first traveller.
        for (const [x, y] of [[ 602, 434 ], [ 544, 500 ], [ 798, 434 ], [ 787, 500 ], [ 994, 434 ],
                              [ 603, 162 ], [ 799, 537 ]]) {
            await b.click(x, y);
            await sleep(300);
        }
        await sleep(1500);
        await key('Enter', 'Enter', 13, '\r');
        await sleep(2000);
        await b.click(350, 470);
        await sleep(9000);
        // Each step: every reply in turn (a wrong one is retried), then its next button.
        for (let step = 0; step < 3; ++step) {
            for (let choice = 0; choice < 3; ++choice) {
                await b.click(355, 500 + 62 * choice);
                await sleep(400);
            }
            await sleep(3000); // the lines of the step are spoken
            await b.screenshot(`/tmp/kelvano-figures-step${step}.png`);
        }
        const after = await memory(b);
        console.log(`memory after one conversation: wasm ${mb(after.wasm)}, JS heap ${mb(after.js)}`);
        await b.close();
    } finally {
        server.stop();
    }
}

main().catch((e) => {
    console.error(e);
    process.exit(1);
});
