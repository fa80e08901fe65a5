#pragma once
// Decodes an HTTP answer body sent with a content coding, piece by piece as it arrives. The
// client advertises only gzip and deflate and decodes them itself (with zlib), so it also
// sees the decoded size grow and can stop a body that would grow past its cap.

#include <QByteArray>

#include <memory>

class TContentDecoder {
public:
    // The coding named by a Content-Encoding header; anything but gzip and deflate passes
    // through unchanged.
    explicit TContentDecoder(const QByteArray& contentEncoding);
    ~TContentDecoder();
    TContentDecoder(const TContentDecoder&) = delete;
    TContentDecoder& operator=(const TContentDecoder&) = delete;

    // Appends the decoded form of the next piece to out; false when the data is not of its
    // coding (the body is then unusable). Whatever follows the end of a compressed stream is
    // ignored.
    bool Feed(const QByteArray& piece, QByteArray& out);
    // Whether a compressed body was begun and broke off before its end.
    bool Incomplete() const;

private:
    struct TInflater;
    std::unique_ptr<TInflater> inflater_;
    bool failed_ = false;
};
