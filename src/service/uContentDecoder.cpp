/*
 * Inflates compressed bodies through one zlib stream that lives across calls, so a piece may end
 * anywhere, even inside the header. Other codings are copied through.
 */
#include "uContentDecoder.h"

#include <zlib.h>

struct TContentDecoder::TInflater {
    z_stream stream{};
    bool ended = false;

    // gzip and zlib framing ("deflate"), told apart by their headers.
    TInflater() { inflateInit2(&stream, 15 + 32); }
    ~TInflater() { inflateEnd(&stream); }
};

TContentDecoder::TContentDecoder(const QByteArray& contentEncoding) {
    const QByteArray coding = contentEncoding.trimmed().toLower();
    if (coding == "gzip" || coding == "x-gzip" || coding == "deflate")
        inflater_ = std::make_unique<TInflater>();
}

TContentDecoder::~TContentDecoder() = default;

bool TContentDecoder::Feed(const QByteArray& piece, QByteArray& out) {
    if (failed_)
        return false;
    if (!inflater_) {
        out.append(piece);
        return true;
    }
    z_stream& zs = inflater_->stream;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
    zs.avail_in = uInt(piece.size());
    char buffer[16384];
    while (zs.avail_in > 0 && !inflater_->ended) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        const int result = inflate(&zs, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            // The failure is permanent, and output appended before it stays in the caller's
            // buffer.
            failed_ = true;
            return false;
        }
        // avail_out is the space left unused: 20000 decoded bytes arrive as a full 16384, then
        // 3616 with 12768 left.
        out.append(buffer, qsizetype(sizeof buffer - zs.avail_out));
        inflater_->ended = result == Z_STREAM_END;
    }
    return true;
}

bool TContentDecoder::Incomplete() const {
    // A body with no bytes at all is not counted as broken off.
    return inflater_ && !inflater_->ended && inflater_->stream.total_in > 0;
}
