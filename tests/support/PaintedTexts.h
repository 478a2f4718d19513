#pragma once
// The texts a widget paints and where it paints them: the widget (with its
// children) is painted onto a device that keeps each run of text with the
// point where its baseline starts, in the widget's own coordinates. A test
// reads what a user reads, in the place the user sees it: a title painted
// beyond the widget's right edge, or a text begun left of its edit, is not
// in view.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QTransform>
#include <QWidget>

#include <optional>
#include <vector>

struct TPaintedText
{
    QString Text;
    QPointF At;
};

class TTextRecordingEngine final : public QPaintEngine
{
  public:
    TTextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    std::vector<TPaintedText> Texts;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& State) override
    {
        if (State.state() & QPaintEngine::DirtyTransform)
            m_transform = State.transform();
    }
    void drawTextItem(const QPointF& At, const QTextItem& Item) override
    {
        Texts.push_back({Item.text(), m_transform.map(At)});
    }
    // Shapes and pictures are not read.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    Type type() const override { return QPaintEngine::User; }

  private:
    QTransform m_transform;
};

class TTextRecorder final : public QPaintDevice
{
  public:
    explicit TTextRecorder(QSize Size) : m_size(Size) {}
    ~TTextRecorder() override = default;
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const std::vector<TPaintedText>& Texts() const { return m_engine.Texts; }

  protected:
    int metric(PaintDeviceMetric Metric) const override
    {
        switch (Metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(Metric);
        }
    }

  private:
    QSize m_size;
    mutable TTextRecordingEngine m_engine;
};

// Every run of text the widget paints now.
inline std::vector<TPaintedText> PaintedTexts(QWidget& Widget)
{
    TTextRecorder recorder(Widget.size());
    Widget.render(&recorder);
    return recorder.Texts();
}

// Where the widget paints Text (the first run that holds it), if it does.
inline std::optional<QPointF> WherePainted(QWidget& Widget, const QString& Text)
{
    for (const TPaintedText& t : PaintedTexts(Widget))
        if (t.Text.contains(Text))
            return t.At;
    return std::nullopt;
}
