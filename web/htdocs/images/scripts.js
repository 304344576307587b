// The script pages: numbers that the server fills in, said in words, and the adapter of a restart
// page taken from its address (/restart3.cgi, /restart3?...).
var running = document.getElementById("running");
if (running)
  running.textContent = {"1": "running", "0": "stopped", "-1": "no cards"}[running.dataset.running] || "unknown";
var cfglib = document.getElementById("cfglib");
if (cfglib) cfglib.textContent = cfglib.dataset.present === "1" ? "present" : "absent";
var configured = document.getElementById("configured");
if (configured)
  configured.querySelector(".when").textContent =
      configured.dataset.configured === "1" ? "the settings are in effect" : "the settings take effect after a restart";
var done = document.getElementById("done");
if (done && done.dataset.result === "0" && location.pathname.indexOf("/update") === 0) {
  done.id = "failed";
  done.textContent = "The system update failed";
}
var adapter = (location.pathname.match(/([0-9]+)/) || ["", ""])[1];
var spans = document.querySelectorAll(".adapter");
for (var i = 0; i < spans.length; i++) spans[i].textContent = adapter;
var links = document.querySelectorAll("[data-page]");
for (var i = 0; i < links.length; i++) links[i].href = "/" + links[i].dataset.page + adapter + ".cgi";
var restart = document.getElementById("restart");
if (restart) restart.action = "/restart" + adapter;
