//! Laying generated code out with rustfmt, when it is installed. The code of
//! many files goes through one rustfmt run, and a few runs (one a core at
//! most) go side by side while the files after them are still expanded.
//!
//! A file's code pieces are joined as they always were, each after a marker
//! comment, and the files of a batch are joined after a file marker of
//! their own. rustfmt lays each item out on its own, keeps a comment between
//! items on a line of its own and ends every item with one newline, so the
//! text between two markers is what a run on that file alone would give.

use std::collections::HashMap;
use std::io::{Read, Write};
use std::process::{Child, Command, ExitStatus, Stdio};
use std::sync::mpsc::{self, Receiver, Sender};
use std::sync::{Arc, Mutex};
use std::thread;
use std::time::{Duration, Instant};

/// Starts each code piece of a file's joined text.
const PIECE_MARKER: &str = "// @kestrix-expand segment@\n";

/// Code of this many bytes or more closes a batch: a run's start (through
/// rustup's proxy) costs about as much as laying out 100 KB. With more than
/// a few runs side by side, half of it, so that they end close together.
const BATCH_BYTES: usize = 1 << 20;
const FEW_WORKERS: usize = 4;

/// Towards the end batches shrink, down to this, so that the last one
/// waited for is short.
const MIN_BATCH_BYTES: usize = 256 << 10;

/// What became of one file's code.
pub enum Laid {
    /// rustfmt's layout of each code piece, in order.
    Formatted(Vec<String>),
    /// Left in the built-in layout: rustfmt is not installed, or its output
    /// for this file could not be split back into the pieces.
    Unchanged,
    /// Left in the built-in layout because rustfmt was given up
    /// (`Formatter::given_up` says why).
    Abandoned,
    /// rustfmt rejects this file's code (and only this file's).
    Rejected,
}

/// A batch to lay out: its number and the code pieces of each file.
type Job = (usize, Vec<Vec<String>>);

/// Which batch a file went into, and where in it.
#[derive(Clone, Copy)]
pub struct Ticket {
    batch: usize,
    index: usize,
}

/// Hands batches of files to rustfmt runs on worker threads and gives each
/// file's layout back.
pub struct Formatter {
    shared: Arc<Shared>,
    open: Vec<Vec<String>>,
    open_bytes: usize,
    next_batch: usize,
    jobs: Option<Sender<Job>>,
    job_queue: Arc<Mutex<Receiver<Job>>>,
    results: Receiver<(usize, Vec<Laid>)>,
    results_tx: Sender<(usize, Vec<Laid>)>,
    done: HashMap<usize, Vec<Option<Laid>>>,
    workers: usize,
    max_workers: usize,
    /// Inputs of the run, those seen so far and the code they gave.
    inputs: usize,
    seen: usize,
    seen_bytes: usize,
}

impl Formatter {
    /// For a run over `inputs` inputs; each rustfmt run is stopped after
    /// `timeout`.
    pub fn new(inputs: usize, timeout: Duration) -> Formatter {
        let (jobs, job_queue) = mpsc::channel();
        let (results_tx, results) = mpsc::channel();
        Formatter {
            shared: Arc::new(Shared {
                timeout,
                works: Mutex::new(None),
                given_up: Mutex::new(None),
            }),
            open: Vec::new(),
            open_bytes: 0,
            next_batch: 0,
            jobs: Some(jobs),
            job_queue: Arc::new(Mutex::new(job_queue)),
            results,
            results_tx,
            done: HashMap::new(),
            workers: 0,
            // A run a core: expanding is a small part of the work, and on
            // two cores a second run halves the time.
            max_workers: thread::available_parallelism().map_or(1, |n| n.get()),
            inputs,
            seen: 0,
            seen_bytes: 0,
        }
    }

    /// Queues the code pieces of the next input, None when it has none.
    pub fn submit(&mut self, code: Vec<String>) -> Option<Ticket> {
        let bytes = code.iter().map(String::len).sum::<usize>();
        self.seen += 1;
        self.seen_bytes += bytes;
        if code.is_empty() {
            return None;
        }
        self.open_bytes += bytes;
        self.open.push(code);
        let ticket = Ticket {
            batch: self.next_batch,
            index: self.open.len() - 1,
        };
        // What is left, shared by the workers, as the inputs so far go.
        let left = self.seen_bytes / self.seen * self.inputs.saturating_sub(self.seen);
        let most = if self.max_workers > FEW_WORKERS {
            BATCH_BYTES / 2
        } else {
            BATCH_BYTES
        };
        let batch_bytes = (left / self.max_workers).clamp(MIN_BATCH_BYTES, most);
        if self.open_bytes >= batch_bytes {
            self.dispatch();
        }
        Some(ticket)
    }

    /// The file's layout if its batch is done, without waiting.
    pub fn try_take(&mut self, ticket: Ticket) -> Option<Laid> {
        while let Ok((batch, laid)) = self.results.try_recv() {
            self.done
                .insert(batch, laid.into_iter().map(Some).collect());
        }
        self.done.get_mut(&ticket.batch)?[ticket.index].take()
    }

    /// The file's layout, waiting for its batch. Called once no input is
    /// left, so the open batch is sent off as it is.
    pub fn take(&mut self, ticket: Ticket) -> Laid {
        self.dispatch();
        loop {
            if let Some(laid) = self.try_take(ticket) {
                return laid;
            }
            // A worker answers every batch, even when rustfmt fails.
            let (batch, laid) = self.results.recv().expect("a worker ended early");
            self.done
                .insert(batch, laid.into_iter().map(Some).collect());
        }
    }

    /// Why rustfmt was given up during the run, when it was for a reason
    /// worth telling (not merely missing).
    pub fn given_up(&self) -> Option<String> {
        match &*self.shared.given_up.lock().unwrap() {
            Some(GiveUp::Because(why)) => Some(why.clone()),
            _ => None,
        }
    }

    fn dispatch(&mut self) {
        if self.open.is_empty() {
            return;
        }
        let batch = std::mem::take(&mut self.open);
        self.open_bytes = 0;
        if self.workers < self.max_workers {
            self.workers += 1;
            let (shared, queue, results) = (
                self.shared.clone(),
                self.job_queue.clone(),
                self.results_tx.clone(),
            );
            thread::spawn(move || work(&shared, &queue, &results));
        }
        if let Some(jobs) = &self.jobs {
            let _ = jobs.send((self.next_batch, batch));
        }
        self.next_batch += 1;
    }
}

impl Drop for Formatter {
    fn drop(&mut self) {
        // Closing the queue ends the workers.
        self.jobs = None;
    }
}

/// Why rustfmt is no longer run.
enum GiveUp {
    /// There is no rustfmt: the built-in layout is all there is.
    NotInstalled,
    /// It fails whatever it is given, hung, died or lost text.
    Because(String),
}

struct Shared {
    timeout: Duration,
    /// Whether rustfmt lays out a text it must accept, once asked.
    works: Mutex<Option<bool>>,
    given_up: Mutex<Option<GiveUp>>,
}

impl Shared {
    fn give_up(&self, why: GiveUp) {
        let mut given_up = self.given_up.lock().unwrap();
        if given_up.is_none() {
            *given_up = Some(why);
        }
    }

    /// What becomes of a file once rustfmt is given up, None before.
    fn given_up_laid(&self) -> Option<fn() -> Laid> {
        match &*self.given_up.lock().unwrap() {
            None => None,
            Some(GiveUp::NotInstalled) => Some(|| Laid::Unchanged),
            Some(GiveUp::Because(_)) => Some(|| Laid::Abandoned),
        }
    }

    /// Whether rustfmt works at all, so that a failed batch says something
    /// about its input rather than about rustfmt.
    fn works(&self) -> bool {
        let mut works = self.works.lock().unwrap();
        if works.is_none() {
            let verdict = match run_rustfmt("struct S;\n".to_string(), self.timeout) {
                Run::Output(_) => true,
                Run::Failed(why) => {
                    self.give_up(GiveUp::Because(format!("rustfmt fails ({why})")));
                    false
                }
                Run::Broken(why) => {
                    self.give_up(GiveUp::Because(why));
                    false
                }
                Run::NotInstalled => {
                    self.give_up(GiveUp::NotInstalled);
                    false
                }
            };
            *works = Some(verdict);
        }
        works.unwrap()
    }
}

fn work(shared: &Shared, queue: &Mutex<Receiver<Job>>, results: &Sender<(usize, Vec<Laid>)>) {
    loop {
        let job = queue.lock().unwrap().recv();
        let (batch, files) = match job {
            Ok(job) => job,
            Err(_) => return,
        };
        let mut laid = Vec::with_capacity(files.len());
        format_files(shared, &files, &mut laid);
        if results.send((batch, laid)).is_err() {
            return;
        }
    }
}

/// Lays out `files` in one run, appending one `Laid` each to `out`. When
/// rustfmt rejects the run and works otherwise, each half is tried on its
/// own, down to the files it rejects.
fn format_files(shared: &Shared, files: &[Vec<String>], out: &mut Vec<Laid>) {
    // Every file of the batch as rustfmt's state says, once it is given up.
    let unchanged = |out: &mut Vec<Laid>| {
        let laid = shared.given_up_laid().unwrap_or(|| Laid::Unchanged);
        out.extend(files.iter().map(|_| laid()));
    };
    if shared.given_up_laid().is_some() {
        return unchanged(out);
    }
    let file_marker = format!("// @kestrix-expand file {}@\n", std::process::id());
    let mut joined = String::new();
    for file in files {
        if files.len() > 1 {
            joined.push_str(&file_marker);
        }
        for piece in file {
            joined.push_str(PIECE_MARKER);
            joined.push_str(piece);
        }
    }
    match run_rustfmt(joined, shared.timeout) {
        Run::Output(text) => {
            let texts = if files.len() > 1 {
                segments(&text, &file_marker)
            } else {
                vec![text]
            };
            if texts.len() != files.len() {
                shared.give_up(GiveUp::Because(
                    "rustfmt's output could not be split back into its files".to_string(),
                ));
                return unchanged(out);
            }
            for (file, text) in files.iter().zip(texts) {
                let pieces = segments(&text, PIECE_MARKER);
                out.push(if pieces.len() == file.len() {
                    Laid::Formatted(pieces)
                } else {
                    Laid::Unchanged
                });
            }
        }
        Run::Failed(_) if shared.works() => {
            if files.len() == 1 {
                out.push(Laid::Rejected);
            } else {
                let (left, right) = files.split_at(files.len() / 2);
                format_files(shared, left, out);
                format_files(shared, right, out);
            }
        }
        Run::Failed(_) => unchanged(out),
        Run::Broken(why) => {
            shared.give_up(GiveUp::Because(why));
            unchanged(out)
        }
        Run::NotInstalled => {
            shared.give_up(GiveUp::NotInstalled);
            unchanged(out)
        }
    }
}

/// What follows each `marker` line up to the next; anything before the
/// first belongs to none.
fn segments(text: &str, marker: &str) -> Vec<String> {
    let mut segments: Vec<String> = Vec::new();
    for line in text.split_inclusive('\n') {
        if line == marker {
            segments.push(String::new());
        } else if let Some(segment) = segments.last_mut() {
            segment.push_str(line);
        }
    }
    segments
}

/// How one rustfmt run went.
enum Run {
    Output(String),
    /// It ended with a failing exit code, and the first line it wrote on
    /// stderr (or the status).
    Failed(String),
    /// It could not be started, hung, died, stopped reading or wrote what is
    /// not text.
    Broken(String),
    NotInstalled,
}

/// `input` through `rustfmt`, stopped after `timeout`.
fn run_rustfmt(input: String, timeout: Duration) -> Run {
    let deadline = Instant::now() + timeout;
    let spawned = Command::new("rustfmt")
        .args(["--edition", "2021", "--quiet"])
        .stdin(Stdio::piped())
        .stdout(Stdio::piped())
        .stderr(Stdio::piped())
        .spawn();
    let mut child = match spawned {
        Ok(child) => child,
        Err(e) if e.kind() == std::io::ErrorKind::NotFound => return Run::NotInstalled,
        Err(e) => return Run::Broken(format!("rustfmt cannot be started: {e}")),
    };
    // Each stream has a thread of its own so that neither side waits on a
    // full pipe; a rustfmt that stops reading early just fails the write.
    let mut stdin = child.stdin.take().expect("piped");
    let writer = thread::spawn(move || stdin.write_all(input.as_bytes()).is_ok());
    let (tx, rx) = mpsc::channel();
    read_all(child.stdout.take().expect("piped"), 0, tx.clone());
    read_all(child.stderr.take().expect("piped"), 1, tx);
    // Both streams end when it exits; then it is waited for, up to the
    // deadline too.
    let mut streams: [Vec<u8>; 2] = [Vec::new(), Vec::new()];
    let mut closed = 0;
    while closed < 2 {
        match rx.recv_timeout(deadline.saturating_duration_since(Instant::now())) {
            Ok((which, bytes)) => streams[which] = bytes,
            Err(_) => break,
        }
        closed += 1;
    }
    let status = if closed == 2 {
        wait_until(&mut child, deadline)
    } else {
        None
    };
    let status = match status {
        Some(status) => status,
        None => {
            let _ = child.kill();
            let _ = child.wait();
            return Run::Broken(format!(
                "rustfmt did not finish within {} s and was stopped",
                timeout.as_secs_f64()
            ));
        }
    };
    let written = writer.join().unwrap_or(false);
    if let Some(why) = died(status) {
        return Run::Broken(why);
    }
    if !status.success() {
        let stderr = String::from_utf8_lossy(&streams[1]);
        let first = stderr.lines().find(|l| !l.trim().is_empty());
        return Run::Failed(first.map_or_else(|| status.to_string(), str::to_string));
    }
    if !written {
        return Run::Broken("rustfmt stopped reading its input".to_string());
    }
    match String::from_utf8(std::mem::take(&mut streams[0])) {
        Ok(text) => Run::Output(text),
        Err(_) => Run::Broken("rustfmt wrote invalid UTF-8".to_string()),
    }
}

/// Reads `stream` to its end on a thread of its own, then sends it as
/// `which`.
fn read_all(mut stream: impl Read + Send + 'static, which: usize, tx: Sender<(usize, Vec<u8>)>) {
    thread::spawn(move || {
        let mut bytes = Vec::new();
        let _ = stream.read_to_end(&mut bytes);
        let _ = tx.send((which, bytes));
    });
}

/// The child's exit status once it has exited, or None at `deadline`.
fn wait_until(child: &mut Child, deadline: Instant) -> Option<ExitStatus> {
    loop {
        if let Ok(Some(status)) = child.try_wait() {
            return Some(status);
        }
        if Instant::now() >= deadline {
            return None;
        }
        thread::sleep(Duration::from_millis(1));
    }
}

/// How rustfmt died, when a signal ended it.
#[cfg(unix)]
fn died(status: ExitStatus) -> Option<String> {
    use std::os::unix::process::ExitStatusExt;
    status
        .signal()
        .map(|signal| format!("rustfmt was killed by signal {signal}"))
}

#[cfg(not(unix))]
fn died(_: ExitStatus) -> Option<String> {
    None
}
