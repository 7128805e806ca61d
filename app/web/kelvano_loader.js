// Starts the game in the page. Everything the start needs is asked for at once: the module's
// script, its WebAssembly (compiled while it streams in), the preloaded files and a check for WebGL
// on a worker. The check also wakes the browser's graphics process, which takes seconds in a
// software renderer and would otherwise hold up the page's own thread, before any download began
// or while the game starts. The pictures follow the first frame.
//   kelvano_start({canvas, say, show_canvas})

function kelvano_start(page) {
    // When the start's steps were reached, in milliseconds since the page began to load (for
    // tools/web/figures.js): every file in, the game's main() begun.
    const marks = window.kelvano_marks = {};
    const fail = (text) => page.say('Kelvano başlatılamadı / Kelvano could not start: ' + text);

    const fetched = (name) => fetch(name).then((response) => {
        if (!response.ok) throw new Error(`${name}: HTTP ${response.status}`);
        return response;
    });
    const compiled = fetched('kelvano.wasm').then((response) => {
        if (typeof WebAssembly.compileStreaming !== 'function')
            return response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
        // A server that does not call it application/wasm: fetched again, read whole, then compiled.
        return WebAssembly.compileStreaming(response).catch(
            () => fetched('kelvano.wasm').then((again) => again.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes)));
    });
    const script = fetched('kelvano.js').then((response) => response.text());
    const data = fetched('kelvano.data').then((response) => response.arrayBuffer());
    const webgl = new Promise((resolve) => {
        const source = `let ok = false;
            try { ok = !!new OffscreenCanvas(1, 1).getContext('webgl'); } catch (e) {}
            postMessage(ok);`;
        let worker;
        try {
            worker = new Worker(URL.createObjectURL(new Blob([ source ], {type : 'text/javascript'})));
        } catch (e) {
            worker = null;
        }
        const here = () => {
            try {
                return !!document.createElement('canvas').getContext('webgl');
            } catch (e) {
                return false;
            }
        };
        // Without workers or offscreen canvases, the page's own thread asks.
        if (!worker || typeof OffscreenCanvas === 'undefined') return resolve(here());
        worker.onmessage = (event) => {
            worker.terminate();
            resolve(event.data || here());
        };
        worker.onerror = () => resolve(here());
    });

    if (typeof WebAssembly !== 'object') return fail('this browser has no WebAssembly');
    // The game starts without waiting for the check: its start-up runs while the graphics process
    // wakes, and only its first frame needs WebGL.
    webgl.then((has_webgl) => {
        if (!has_webgl) fail('this browser has no WebGL');
    });
    // The pictures come after the first frame: the first screen needs none of them, and the start
    // has the connection and the page's thread to itself meanwhile.
    let pictures_asked = null;
    const pictures = new Promise((resolve) => { pictures_asked = resolve; })
                         .then(() => fetched('kelvano-pictures.data'))
                         .then((response) => response.arrayBuffer());
    Promise.all([ script, compiled, data ])
        .then(([ source, wasm, package_data ]) => {
            marks.files_in = performance.now();
            const after_first_frame = () => {
                if (window.kelvano_first_frame_ms)
                    pictures_asked();
                else
                    setTimeout(after_first_frame, 20);
            };
            after_first_frame();
            const config = {
                // Read by the module's pre-run (app/web/pre.js), which puts them into its files.
                kelvanoPictures : pictures,
                qtContainerElements : [ page.canvas ],
                qtFontDpi : 96,
                locateFile : (name) => name,
                instantiateWasm : (imports, done) => {
                    WebAssembly.instantiate(wasm, imports).then((instance) => done(instance, wasm), fail);
                    return {};
                },
                // The preloaded files, already here: the module does not fetch them again.
                getPreloadedPackage : (name) => (name.endsWith('kelvano.data') ? package_data : null),
                // Emscripten says "Running..." right before main starts: the canvas must be in the
                // page by then, with its size.
                setStatus : (text) => {
                    if (!text.startsWith('Running')) return;
                    marks.main_started = performance.now();
                    page.show_canvas();
                },
                print : (text) => console.log(text),
                printErr : (text) => console.warn(text),
                onAbort : (text) => fail(String(text)),
                quit : (code, exception) => {
                    if (code !== 0) fail(exception && exception.name !== 'ExitStatus' ? String(exception) : `exit ${code}`);
                },
            };
            // The module's script defines createQtAppInstance in the page's global scope.
            (0, eval)(source);
            return window.createQtAppInstance(config).then((module) => { window.kelvano_module = module; });
        })
        .catch((error) => fail(error && error.message ? error.message : String(error)));
}
