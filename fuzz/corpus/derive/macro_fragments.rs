#[derive(Error, Debug)]
$(pub) enum $(Generated) <$(T)> {
    #[error("{} failed: {source}", $("stage"))]
    Stage { source: $(Box<T>) },
    #[error($("literal from a macro"))]
    Plain,
}
