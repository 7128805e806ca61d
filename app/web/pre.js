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
