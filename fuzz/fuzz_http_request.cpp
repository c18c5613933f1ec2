#include "FuzzInput.h"
#include "net/http/HttpRequestParser.h"
#include "net/http/RequestBody.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <memory>

namespace {

constexpr qsizetype maxHeadBytes = 16384;
// The body is read once this much waits, as the server stops reading from the socket at its mark.
constexpr qint64 highWater = 4096;

// The server's side of the reader: each request's body streams into a RequestBody.
struct Connection : HttpRequestParser::Listener {
    std::shared_ptr<RequestBody> body;
    quint64 taken = 0; // body bytes the handler has read

    void requestBegan() override {}
    void bodyArrived(const char* data, qsizetype size) override {
        if (body)
            body->append(data, size);
    }
    void requestEnded() override {
        if (body)
            body->finish();
    }

    // Takes what the body holds, as a handler does.
    void take() {
        if (!body || body->buffered() == 0)
            return;
        const std::optional<QByteArray> piece = QCoro::waitFor(body->read());
        requireThat(piece.has_value(), "a buffered body hands out its bytes");
        taken += quint64(piece->size());
    }
};

} // namespace

// The bytes of one connection: the first byte chooses the size of the pieces in which they arrive.
// Every request is read to its end and its body taken through RequestBody, as the server does.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_http_request";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    if (size < 1)
        return 0;
    const qsizetype piece = 1 + data[0] % 97;
    const QByteArray input = rawInput(data + 1, size - 1);

    Connection connection;
    HttpRequestParser parser(connection, maxHeadBytes);
    for (qsizetype at = 0; at < input.size();) {
        const qsizetype length = qMin(piece, input.size() - at);
        qsizetype read = 0;
        while (read < length) {
            qsizetype consumed = 0;
            const HttpRequestParser::Stop stop =
                parser.parse(input.constData() + at + read, length - read, &consumed);
            requireThat(consumed >= 0 && consumed <= length - read, "reads only what it was given");
            read += consumed;
            switch (stop) {
            case HttpRequestParser::Stop::head: {
                const HttpRequestParser::Head& head = parser.head();
                qsizetype headBytes = head.target.size();
                for (const auto& [field, value] : head.headers)
                    headBytes += field.size() + value.size();
                requireThat(headBytes <= maxHeadBytes, "head bounded");
                head.path();
                head.query();
                connection.body = std::make_shared<RequestBody>(head.declaredLength, false);
                connection.taken = 0;
                if (head.declaredLength == 0u)
                    connection.body->finish();
                break;
            }
            case HttpRequestParser::Stop::end:
                while (connection.body && connection.body->buffered() > 0)
                    connection.take();
                requireThat(!connection.body || connection.taken == connection.body->received(),
                            "every body byte reaches the handler");
                requireThat(!connection.body || !connection.body->declaredLength() ||
                                *connection.body->declaredLength() == connection.body->received(),
                            "a declared body arrives whole");
                connection.body.reset();
                parser.resume();
                break;
            case HttpRequestParser::Stop::badRequest:
            case HttpRequestParser::Stop::headTooLarge:
                return 0;
            case HttpRequestParser::Stop::needMore:
                break;
            }
            if (connection.body && connection.body->buffered() >= highWater)
                connection.take();
            if (stop == HttpRequestParser::Stop::needMore)
                break;
        }
        at += length;
        QCoreApplication::sendPostedEvents();
    }
    return 0;
}
