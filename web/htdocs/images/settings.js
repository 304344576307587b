// The page's adapter is the instance number in its address (/settings101.cgi, /settings101?...).
var adapter = (location.pathname.match(/([0-9]+)/) || ["", ""])[1];
var spans = document.querySelectorAll(".adapter");
for (var i = 0; i < spans.length; i++) spans[i].textContent = adapter;
var links = document.querySelectorAll("[data-page]");
for (var i = 0; i < links.length; i++) links[i].href = "/" + links[i].dataset.page + adapter + ".cgi";
var form = document.getElementById("settings");
if (form) form.action = "/settings" + adapter;
