// Anchor for the compiled-in artwork; the resource data is attached to this
// object library by the build.
