#pragma once
// One lamp per relay of a board, relay 1 on the left: filled while the relay reads on, hollow
// while it reads off, dashed while its state is not known; a red ring round a relay that reads
// otherwise than the program commanded it. The tooltip says it in words.

#include <cstdint>
#include <optional>

#include <QColor>
#include <QWidget>

class TRelayLamps : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor OnColor READ OnColor WRITE SetOnColor)
    Q_PROPERTY(QColor OffColor READ OffColor WRITE SetOffColor)
    Q_PROPERTY(QColor MismatchColor READ MismatchColor WRITE SetMismatchColor)

public:
    static constexpr int LampSize = 14;
    static constexpr int Pitch = 19;

    explicit TRelayLamps(QWidget* _Parent = nullptr);

    // _Relays: bit n-1 = relay n, none when not known; _Differing: the relays to ring in red.
    void SetState(int _Count, std::optional<std::uint8_t> _Relays, std::uint8_t _Differing);
    int Count() const { return FCount; }
    std::optional<std::uint8_t> Relays() const { return FRelays; }
    std::uint8_t Differing() const { return FDiffering; }

    QColor OnColor() const { return FOnColor; }
    void SetOnColor(const QColor& _Color);
    QColor OffColor() const { return FOffColor; }
    void SetOffColor(const QColor& _Color);
    QColor MismatchColor() const { return FMismatchColor; }
    void SetMismatchColor(const QColor& _Color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* _Event) override;

private:
    int FCount = 2;
    std::optional<std::uint8_t> FRelays;
    std::uint8_t FDiffering = 0;
    QColor FOnColor{0x49, 0xE5, 0x5E};
    QColor FOffColor{0x9E, 0x9E, 0x9E};
    QColor FMismatchColor{0xE5, 0x39, 0x35};
};
