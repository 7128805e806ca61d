// Deterministic zip archive writer: the same entries always give the same bytes.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

class zip_writer {
  public:
    // Adds or replaces an entry; names use '/' and no leading slash.
    void add(const QString &name, const QByteArray &data);
    // Entries are written sorted by name with a fixed timestamp; text-like entries are deflated,
    // already compressed ones (mp3, png) are stored.
    QByteArray archive() const;
    // Writes the archive to path through a temporary file and a rename.
    bool write(const QString &path, QString *error = nullptr) const;
    int size() const { return int(entries_.size()); }

  private:
    QMap<QString, QByteArray> entries_;
};
