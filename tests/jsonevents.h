#pragma once

// What a JSON reader gives its handler, written down call by call, so that the fast reader can be
// held against RapidJSON's: wherever the fast reader reads a text, RapidJSON reads it too and makes
// the same calls.

#include <QByteArray>
#include <QByteArrayView>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/fd.h"
#include "sources/jsonreader.h"

class TJsonEvents : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TJsonEvents>
{
public:
    QByteArray Log;
    bool Default()
    {
        Log += 'D';
        return true;
    }
    bool String(const char *text, rapidjson::SizeType length, bool)
    {
        Log += 'S' + QByteArray::number(length) + ':' + QByteArray(text, length);
        return true;
    }
    bool Key(const char *text, rapidjson::SizeType length, bool)
    {
        Log += 'K' + QByteArray::number(length) + ':' + QByteArray(text, length);
        return true;
    }
    bool StartObject()
    {
        Log += '{';
        return true;
    }
    bool EndObject(rapidjson::SizeType)
    {
        Log += '}';
        return true;
    }
    bool StartArray()
    {
        Log += '[';
        return true;
    }
    bool EndArray(rapidjson::SizeType)
    {
        Log += ']';
        return true;
    }
};

// RapidJSON's calls over text, as a Chromium file is read; false where it finds the text wrong.
inline bool RapidJsonEvents(QByteArrayView text, QByteArray &log)
{
    TJsonEvents events;
    rapidjson::MemoryStream stream(text.data(), size_t(text.size()));
    rapidjson::Reader reader;
    const bool read =
        !reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(stream, events)
             .IsError();
    log = events.Log;
    return read;
}

// The fast reader's calls over text, read from a file that holds it.
inline TJsonRead FastJsonEvents(QByteArrayView text, QByteArray &log)
{
    const TFd fd(::memfd_create("json", MFD_CLOEXEC));
    for (qsizetype done = 0; done < text.size();) {
        const ssize_t n = ::write(fd.Get(), text.data() + done, size_t(text.size() - done));
        if (n <= 0)
            return TJsonRead::ReadFailed;
        done += n;
    }
    ::lseek(fd.Get(), 0, SEEK_SET);
    TJsonEvents events;
    const TJsonRead read = ReadJson(fd.Get(), events);
    log = events.Log;
    return read;
}
