// Decoded pictures kept in the per-user cache folder: a later start maps the pixels of a picture it
// has decoded before instead of decoding the file again.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace picture_cache {

using decoder = QImage (*)(const QByteArray &file);

// The picture that `decode` makes of `file`, from the cache when an entry made from the same bytes
// by the same recipe is there and whole; otherwise decoded and stored for the next start. `recipe`
// names what `decode` does, so a change of it never finds pixels made the old way. A cached picture
// is read-only memory mapped from its file (Qt copies it if it is ever written to).
QImage decoded(const QByteArray &file, decoder decode, const char *recipe);

// A picture with no transparent pixel, without alpha: drawn as a copy, not a blend, and written as a
// file that decodes faster. Any other picture as it is.
QImage without_alpha_if_opaque(QImage image);

// Entries are written on a thread of their own after the picture is handed back; this waits until
// every entry asked for so far is written (or given up).
void finish_writing();

// The folder of the entries; empty turns the cache off. By default the user's cache folder.
void set_folder(const QString &folder);
QString folder();

} // namespace picture_cache
