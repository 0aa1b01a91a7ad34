'use strict';
// Follows a link with the download attribute to `url`, as a click would: the engine then saves the
// response under the name its Content-Disposition suggests.
function followDownload(url) {
  const link = document.createElement('a');
  link.href = url;
  link.download = '';
  (document.body || document.documentElement).append(link);
  link.click();
}
