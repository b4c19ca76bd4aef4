// Fuzz target: the reader of Chromium Bookmarks files, and its fast reader against RapidJSON's:
// both give the same steps, or fail with the same error.

#include "bookmarkfuzz.h"

namespace {

// The steps a reader gives, written down.
class TStepLog : public TStepSink
{
public:
    QString Log;
    void Add(const TStepView &step) override
    {
        Log += QString::number(int(step.Kind)) + u'|' + step.Text(TStepText::Title).toString() + u'|' +
               (step.HasUrl ? u'+' + step.Text(TStepText::Url).toString() : u"-"_qs) + u'\n';
    }
    bool KeepGoing() override { return true; }
};

QString Steps(const uint8_t *data, size_t size, void (*reader)(int, TBookmarkWriter &))
{
    const TFd fd(::memfd_create("fuzz", MFD_CLOEXEC));
    FUZZ_CHECK(fd.Valid() && ::write(fd.Get(), data, size) == ssize_t(size), "no memory file");
    TStepLog log;
    TBookmarkWriter out(log, QStringLiteral("base"));
    try {
        reader(fd.Get(), out);
        out.Finish();
    } catch (const EBookmarkFileError &error) {
        log.Log += u"error: "_qs + error.What();
    }
    return log.Log;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FUZZ_CHECK(Steps(data, size, ReadChromiumBookmarks) ==
                   Steps(data, size, ReadChromiumBookmarksByRapidJson),
               "the fast reader gives other steps than RapidJSON's");
    return FuzzBookmarkReader(data, size, ReadChromiumBookmarks);
}
