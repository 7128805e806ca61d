// Runs in the game's module before it starts (linked with --pre-js).

// The save folder survives a reload in the browser's IndexedDB: the folder is filled from there
// before the game starts, and the game copies it back after every save. Same path as DATA_DIR of
// platform/web_page.h.
Module['preRun'] = [].concat(Module['preRun'] || []);
Module['preRun'].push(function() {
    const dir = '/home/web_user/.local/share/kelvano';
    FS.mkdirTree(dir);
    FS.mount(IDBFS, {}, dir);
    addRunDependency('kelvano-storage');
    FS.syncfs(true, function(error) {
        if (error) console.warn('kelvano: the saved game could not be read from the browser storage', error);
        removeRunDependency('kelvano-storage');
    });
});

// The digests of the shipped course packs, worked out by the browser's own SHA-256 over the very
// bytes the game will mount, before the game starts: much quicker than the same digest in
// WebAssembly. The game still compares each with its catalog; where the browser has no digest to
// offer (a page that is not a secure context), the game works it out itself.
Module['preRun'].push(function() {
    const dir = '/res/bundled';
    const digests = Module.kelvanoPackDigests = {};
    if (!(globalThis.crypto && crypto.subtle)) return;
    addRunDependency('kelvano-pack-digests');
    let started = false;
    const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
    const previous = Module['monitorRunDependencies'];
    // The preloaded files appear once the data file has arrived, each as its dependency ends.
    Module['monitorRunDependencies'] = function(left) {
        if (previous) previous(left);
        if (started || left !== 1 || !FS.analyzePath(dir).exists) return;
        started = true;
        const packs = FS.readdir(dir).filter((name) => name.endsWith('.pck'));
        Promise.all(packs.map(function(name) {
            const path = dir + '/' + name;
            const node = FS.lookupPath(path).node;
            return crypto.subtle.digest('SHA-256', node.contents.subarray(0, node.usedBytes))
                .then((digest) => { digests[path] = hex(digest); }, () => {});
        })).then(() => removeRunDependency('kelvano-pack-digests'));
    };
    // Everything else may have arrived already.
    Module['monitorRunDependencies'](runDependencies);
});

// The pictures arrive after the start in one file (tools/web/pack_pictures.js); they are put where
// the resource tree looks for them, and the game, which asks kelvanoPicturesState every few frames,
// then loads them: 'waiting', 'arrived' or 'failed'.
Module['preRun'].push(function() {
    Module.kelvanoPicturesState = 'waiting';
    const pictures = Module['kelvanoPictures'];
    if (!pictures) {
        Module.kelvanoPicturesState = 'failed';
        return;
    }
    pictures.then(function(buffer) {
        const bytes = new Uint8Array(buffer);
        const length = new DataView(buffer).getUint32(0, true);
        const index = JSON.parse(new TextDecoder().decode(bytes.subarray(4, 4 + length)));
        const base = 4 + length;
        for (const file of index) {
            if (typeof file.path !== 'string' || !file.path.startsWith('/res/') || file.path.includes('..') ||
                !(file.start >= 0 && file.end >= file.start && base + file.end <= bytes.length))
                throw new Error('a broken picture index');
            const at = file.path.lastIndexOf('/');
            FS.mkdirTree(file.path.substring(0, at));
            // A view, not a copy: the file's bytes stay in the fetched buffer.
            FS.createDataFile(file.path.substring(0, at), file.path.substring(at + 1),
                              bytes.subarray(base + file.start, base + file.end), true, false, true);
        }
        Module.kelvanoPicturesState = 'arrived';
        globalThis.kelvano_pictures_ms = performance.now();
    }).catch(function(error) {
        console.warn('kelvano: the pictures could not be loaded', error);
        Module.kelvanoPicturesState = 'failed';
    });
});
