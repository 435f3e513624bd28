// A session run for the window on a thread of its own, so the window keeps answering
// while children run: what the session says and how far it has come reach the window
// as queued signals, and the window asks it to stop at any time. One session at a time.
#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QObject>
#include <QString>

#include "bench_session.h"
#include "comparison_snapshot.h"

class TSessionWorker final : public QObject {
  Q_OBJECT

public:
  explicit TSessionWorker(QObject* Parent = nullptr);
  // Stops a session still running and waits for its thread: its children are gone
  // once it returns.
  ~TSessionWorker() override;

  // Carries out the requests one after another on the worker thread (several saved
  // runs are drawn so); false when a session is still running.
  bool Start(std::vector<TSessionRequest> Requests);
  // Asks the session in progress to stop; returns at once (Finished follows).
  void Stop();
  bool Running() const;
  // Waits for the worker thread to end; after Finished it returns at once.
  void Join();

  // The latest view of the running or last session, taken by the window after
  // RoundJudged and Finished.
  TComparisonSnapshot Snapshot() const;
  // The last session's record and summary in every format (table, json, html, ...);
  // empty before a session has been judged. Only once Finished has been signalled.
  std::string View(const char* Format) const;
  // The chart of the last session's main comparison as SVG, or empty.
  std::string ChartSvg() const;
  // The plain tables of every request of the last Start, one after another, as the
  // console runner prints them.
  std::string TablesText() const;

signals:
  // Start Index (0-based) of Count begins: What names the cell.
  void StartBegins(int Index, int Count, double Elapsed, double Left, const QString& What);
  // A round of a comparison in rounds was judged (Round 0: it begins, no cell judged
  // yet); Snapshot() holds it.
  void RoundJudged(int Round, int Settled, int Cells, double Elapsed, double Left);
  // A message of the session in the window's words; Error when it kept the session
  // from doing what was asked.
  void Said(const QString& Text, bool Error);
  // The last request ended so (the last session's end); Snapshot() holds its view.
  void Finished(int End);

private:
  class TFrontEnd;
  void Work(std::vector<TSessionRequest> Requests);

  std::thread FThread;
  mutable std::mutex FLock;
  // Guarded by FLock.
  TBenchSession* FCurrent = nullptr;
  bool FStopAsked = false;
  TComparisonSnapshot FSnapshot;
  std::unique_ptr<TFrontEnd> FFrontEnd;
  std::unique_ptr<TBenchSession> FLast;
  std::string FTables;
  bool FRunning = false;
};

// A session message in the window's words: the subject named as the window names it.
QString WindowMessageText(const TSessionMessage& Message);
