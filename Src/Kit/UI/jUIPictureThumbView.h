#pragma once
// A scrolling grid of picture cells: a fixed number of cells laid out once, in rows, with the
// paddings, the cells per row and the cell size taken from a data source (each value it does not
// give takes its default), and a cell's tap reported to a delegate with the cell's index.
#include "Platform/UI/Button.h"
#include "Platform/UI/ScrollView.h"

#include <QList>
#include <QPixmap>

class ActivityIndicatorView;
class ImageView;
class jUIPictureThumbView;

// One cell: a white button framed grey, with a picture over its whole bounds (centred) and a grey
// spinner that turns from the start until the picture comes.
class jUIPictureThumbItemView : public Button
{
    Q_OBJECT
public:
    explicit jUIPictureThumbItemView(const QRect &frame, QWidget *parent = nullptr);

    ImageView *thumbView() const { return m_thumbView; }
    ActivityIndicatorView *spinner() const { return m_spinner; }
    void startAnimating();
    void stopAnimation();

    static constexpr int borderWidth = 3;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ImageView *m_thumbView;
    ActivityIndicatorView *m_spinner;
};

// Every value is optional; the defaults are those below.
class jUIPictureThumbDataSource
{
public:
    virtual ~jUIPictureThumbDataSource() = default;
    virtual int paddingLeft(jUIPictureThumbView *) { return 15; }
    virtual int paddingRight(jUIPictureThumbView *) { return 15; }
    virtual int paddingTop(jUIPictureThumbView *) { return 15; }
    virtual int paddingBottom(jUIPictureThumbView *) { return 15; }
    virtual int paddingBetweenItems(jUIPictureThumbView *) { return 15; }
    virtual int numberOfThumbsPerLine(jUIPictureThumbView *) { return 6; }
    virtual int thumbWidth(jUIPictureThumbView *) { return 100; }
    virtual int thumbHeight(jUIPictureThumbView *) { return 100; }
    // The picture a new cell shows at first; null for none.
    virtual QPixmap willBeLoadedIndex(jUIPictureThumbView *, int) { return {}; }
};

class jUIPictureThumbDelegate : public ScrollViewDelegate
{
public:
    virtual void thumbClick(jUIPictureThumbView *grid, int index) = 0;
};

class jUIPictureThumbView : public ScrollView
{
    Q_OBJECT
public:
    explicit jUIPictureThumbView(const QRect &frame, QWidget *parent = nullptr);

    // Not owned.
    jUIPictureThumbDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(jUIPictureThumbDataSource *dataSource) { m_dataSource = dataSource; }
    jUIPictureThumbDelegate *thumbDelegate() const { return m_thumbDelegate; }
    void setDelegate(jUIPictureThumbDelegate *delegate);

    // Lays the cells out once; false for no cells or when they are laid out already.
    bool createThumbs(int count);
    jUIPictureThumbItemView *thumb(int index) const { return m_thumbs.value(index); }
    const QList<jUIPictureThumbItemView *> &thumbs() const { return m_thumbs; }
    bool isInsertSlots() const { return m_isInsertSlots; }

    int paddingLeft() const { return m_paddingLeft; }
    int paddingRight() const { return m_paddingRight; }
    int paddingTop() const { return m_paddingTop; }
    int paddingBottom() const { return m_paddingBottom; }
    int paddingBetweenItems() const { return m_paddingBetweenItems; }
    int numberOfPerLine() const { return m_numberOfPerLine; }
    int thumbWidth() const { return m_thumbWidth; }
    int thumbHeight() const { return m_thumbHeight; }

private:
    void getInfosFromDataSource();
    void thumbClick(jUIPictureThumbItemView *cell);

    jUIPictureThumbDataSource *m_dataSource = nullptr;
    jUIPictureThumbDelegate *m_thumbDelegate = nullptr;
    QList<jUIPictureThumbItemView *> m_thumbs;
    int m_paddingLeft = 15;
    int m_paddingRight = 15;
    int m_paddingTop = 15;
    int m_paddingBottom = 15;
    int m_paddingBetweenItems = 15;
    int m_numberOfPerLine = 6;
    int m_thumbWidth = 100;
    int m_thumbHeight = 100;
    bool m_isInsertSlots = false;
};
