// What independent WAVE readers (sox's soxi and libsndfile's sndfile-info)
// report about a file, and the fields of our own header, for the recorder
// tests.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

struct ReaderReport {
    bool ok = false;      // the reader accepted the file
    long long rate = -1;  // frames per second
    long long channels = -1;
    long long frames = -1;
    QString output;  // what the reader printed, for failure messages
};

ReaderReport ReadWithSoxi(const QString& path);
ReaderReport ReadWithSndfile(const QString& path);

// The whole file.
QByteArray FileBytes(const QString& path);
// Little-endian 32-bit field at `offset` of `bytes`.
uint32_t U32At(const QByteArray& bytes, int offset);
// The sample data after the 44-byte header, as 16-bit samples.
std::vector<int16_t> DataSamples(const QByteArray& bytes);
