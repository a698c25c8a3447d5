// A stand-in for the web UI's entry script: it mounts a small view and
// reports that the page API is present.
const app = document.getElementById('app');
const logo = document.createElement('img');
logo.className = 'logo';
logo.src = '/assets/logo-3c9a4f10.svg';
logo.alt = '';
const title = document.createElement('h1');
title.textContent = 'Morvane';
const status = document.createElement('p');
status.id = 'status';
status.textContent = window.__MORVANE__ ? 'page API ready' : 'page API missing';
app.append(logo, title, status);
window.__fixtureModule = 'ran';
