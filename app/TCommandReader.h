#pragma once
// Commands on standard input, one a line, read without holding up the event loop: a
// QSocketNotifier on the descriptor on Unix systems; on Windows a thread of its own blocks in
// the read and hands each line to the event loop. Lines end with LF (a CR before it is
// dropped) and are UTF-8. End of input (a service's /dev/null, a closed pipe) stops the
// reading and nothing else; the program runs on.

#include <atomic>
#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

class TCommandReader : public QObject {
    Q_OBJECT
public:
    // A line longer than this is refused as a whole.
    static constexpr int MaxLineBytes = 4096;

    // Reads _Descriptor (standard input by default; Unix only: Windows reads its standard
    // input handle).
    explicit TCommandReader(int _Descriptor = 0, QObject* _Parent = nullptr);
    ~TCommandReader() override;

    bool AtEnd() const { return FAtEnd; }

Q_SIGNALS:
    void LineReceived(const QString& _Line);
    // A line over MaxLineBytes was dropped.
    void LineTooLong();
    void Ended();

private:
    void ReadAvailable();
    // Bytes as read; whole lines go out.
    void Feed(const QByteArray& _Bytes);
    void End();

    int FDescriptor;
    QSocketNotifier* FNotifier = nullptr;
    QByteArray FPartial;
    bool FDiscarding = false; // inside a line that was too long
    bool FAtEnd = false;
    // Windows: the reading thread's way back; null once the reader is gone.
    std::shared_ptr<std::atomic<TCommandReader*>> FSelf;
};
