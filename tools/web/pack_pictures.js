// Gathers the pictures of a resource tree into one file that the page fetches after the game has
// started (the first screen needs none of them): a 4-byte little-endian length, an index in JSON
// ([{path, start, end}], offsets after the index), then the files one after another.
//   node tools/web/pack_pictures.js RES_DIR OUT_FILE
'use strict';

const fs = require('fs');
const path = require('path');

const [res, out] = process.argv.slice(2);
if (!res || !out) {
    console.error('usage: node tools/web/pack_pictures.js RES_DIR OUT_FILE');
    process.exit(2);
}

function pictures(dir) {
    const found = [];
    for (const entry of fs.readdirSync(dir, {withFileTypes : true}).sort((a, b) => (a.name < b.name ? -1 : 1))) {
        const full = path.join(dir, entry.name);
        if (entry.isDirectory()) found.push(...pictures(full));
        else if (entry.name.endsWith('.png')) found.push(full);
    }
    return found;
}

const files = pictures(path.join(res, 'assets'));
const index = [];
const bodies = [];
let at = 0;
for (const file of files) {
    const body = fs.readFileSync(file);
    index.push({path : '/res/' + path.relative(res, file).split(path.sep).join('/'), start : at, end : at + body.length});
    bodies.push(body);
    at += body.length;
}
const text = Buffer.from(JSON.stringify(index), 'utf8');
const length = Buffer.alloc(4);
length.writeUInt32LE(text.length);
const temporary = `${out}.${process.pid}.tmp`;
fs.writeFileSync(temporary, Buffer.concat([ length, text, ...bodies ]));
fs.renameSync(temporary, out);
console.log(`${files.length} pictures, ${(at / 1e6).toFixed(1)} MB -> ${out}`);
