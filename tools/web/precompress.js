// Writes the compressed forms of the page's files beside them (NAME.br and NAME.gz), as a site
// serves them: a server hands out the stored form the browser accepts instead of compressing each
// answer anew. tools/web/serve.py does so on this machine.
//   node tools/web/precompress.js BUILD_WEB_DIR
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const SERVED = [ 'kelvano.html', 'kelvano_loader.js', 'kelvano.js', 'kelvano.wasm', 'kelvano.data', 'kelvano-pictures.data' ];

function brotli(data, name) {
    // The data file is recordings and pictures, already compressed: the slowest quality buys nothing
    // there but minutes of build time.
    const quality = name.endsWith('.data') ? 5 : 11;
    return zlib.brotliCompressSync(data, {
        params : {
            [zlib.constants.BROTLI_PARAM_QUALITY] : quality,
            [zlib.constants.BROTLI_PARAM_LGWIN] : 24,
            [zlib.constants.BROTLI_PARAM_SIZE_HINT] : data.length,
        },
    });
}

// Written whole under a temporary name first, so a server never hands out half a file.
function write(file, data) {
    const temporary = `${file}.${process.pid}.tmp`;
    fs.writeFileSync(temporary, data);
    fs.renameSync(temporary, file);
}

const dir = path.resolve(process.argv[2] || 'build-web');
for (const name of SERVED) {
    const file = path.join(dir, name);
    const data = fs.readFileSync(file);
    write(`${file}.gz`, zlib.gzipSync(data, {level : 9}));
    write(`${file}.br`, brotli(data, name));
}
