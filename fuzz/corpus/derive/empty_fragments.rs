#[derive(Error, Debug)]
#[doc $()]
$() pub struct $(Empty) $() {
    #[source $()] inner: $(io::Error),
    $() backtrace: $(Backtrace),
}
