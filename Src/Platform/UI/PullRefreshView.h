#pragma once
// The pull-to-refresh strip of a table: above the rows (the header) or below them (the footer). The
// screen hands it the table's scroll and end-of-drag events; pulled far enough and let go, it asks
// its delegate to refresh and holds the table open while the delegate says it is loading, until
// the screen tells it that loading has finished. Standing in a scroll view, the strip is as wide as
// the scroll view, whatever frame it was given, and follows it when the scroll view changes width.
#include <QDateTime>
#include <QWidget>

class ActivityIndicatorView;
class Label;
class PullRefreshView;
class ScrollView;

class PullRefreshDelegate
{
public:
    virtual ~PullRefreshDelegate() = default;
    virtual void pullRefreshDidTrigger(PullRefreshView *, int /*position*/) {}
    virtual bool pullRefreshIsLoading(PullRefreshView *) { return false; }
    virtual QDateTime pullRefreshLastUpdated(PullRefreshView *) { return QDateTime::currentDateTime(); }
};

class PullRefreshView : public QWidget
{
    Q_OBJECT
public:
    enum Position : int { Header = 0, Footer = 1 };
    enum State : int { Normal = 0, Pulling = 1, Loading = 2 };
    static constexpr int triggerDistance = 65;
    static constexpr int loadingHeight = 60;

    explicit PullRefreshView(Position position = Header, QWidget *parent = nullptr);

    Position position() const { return m_position; }
    State state() const { return m_state; }
    PullRefreshDelegate *delegate() const { return m_delegate; }
    void setDelegate(PullRefreshDelegate *delegate) { m_delegate = delegate; }
    void setShowsLastUpdated(bool shows);

    void scrollViewDidScroll(ScrollView *scrollView);
    void scrollViewDidEndDragging(ScrollView *scrollView);
    void dataSourceDidFinishLoading(ScrollView *scrollView);
    // Asks the delegate for the last update and shows it.
    void refreshLastUpdatedDate();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int pulled(const ScrollView *scrollView) const; // how far past its end the content is pulled
    bool loading();
    void setState(State state);
    void watchScrollView();
    void fitScrollViewWidth();

    Position m_position;
    State m_state = Normal;
    PullRefreshDelegate *m_delegate = nullptr;
    Label *m_status;
    Label *m_updated;
    ActivityIndicatorView *m_spinner;
    QWidget *m_watched = nullptr;
};
